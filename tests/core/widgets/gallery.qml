import QtQuick
import QtQuick.Controls
import Quorvane

// Every shared component on one page, for a person to look at (saved as a
// PNG by the gallery test). Not part of the client.
Rectangle {
    id: page
    width: 1280
    height: 940
    color: AppColors.background

    readonly property var roles: ["background", "text", "surface", "onSurface", "raised", "onRaised",
        "selection", "onSelection", "control", "onControl", "placeholder", "muted", "shimmer",
        "onShimmer", "danger", "outline", "outlineAlt", "highlight", "accent"]
    readonly property var iconNames: ["bookmark", "check", "chevron-down", "chevron-right", "close",
        "download", "eye", "folder", "grid", "headset", "heart", "info", "people", "play", "plus",
        "sort", "tray-down", "warning"]
    readonly property var marks: ["home", "browse", "collection", "account", "download", "search"]

    component Heading: Text {
        color: AppColors.muted
        font: AppTypography.bodyStyle(11, { weight: 500 }).font
    }

    Column {
        x: 24
        y: 20
        spacing: 14

        Heading { text: "PALETTE" }
        Row {
            spacing: 6
            Repeater {
                model: page.roles
                Column {
                    required property string modelData
                    spacing: 4
                    Rectangle {
                        width: 58; height: 40; radius: 8
                        color: AppColors[modelData]
                        border.width: 1
                        border.color: AppColors.alpha(AppColors.text, 0.12)
                    }
                    Text {
                        width: 58
                        text: modelData
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(8).font
                        elide: Text.ElideRight
                    }
                }
            }
        }

        Heading { text: "TYPE" }
        Row {
            spacing: 28
            Column {
                spacing: 4
                Repeater {
                    model: ["displayLarge", "headlineLarge", "headlineMedium", "titleLarge", "titleMedium"]
                    Text {
                        required property string modelData
                        readonly property var s: AppTheme.textTheme[modelData]
                        text: modelData + " · Lufga"
                        font: s.font
                        color: s.color
                    }
                }
            }
            Column {
                spacing: 6
                Repeater {
                    model: ["bodyLarge", "bodyMedium", "bodySmall", "labelLarge", "labelMedium", "labelSmall"]
                    Text {
                        required property string modelData
                        readonly property var s: AppTheme.textTheme[modelData]
                        text: modelData + " · GeistMono 0123456789"
                        font: s.font
                        color: s.color
                    }
                }
            }
            Text {
                width: 360
                readonly property var s: AppTypography.proseStyle(AppColors.text, 15)
                text: "Prose in Urbanist: a widowed fisherman finds a map in a bottle and sails north, "
                      + "chasing a rumour of an island that appears only in fog."
                wrapMode: Text.Wrap
                font: s.font
                color: s.color
                lineHeightMode: Text.ProportionalHeight
                lineHeight: s.lineHeight
            }
        }

        Heading { text: "ICONS · NAV MARKS (20 px and 40 px)" }
        Row {
            spacing: 14
            Repeater {
                model: page.iconNames
                AppIcon { required property string modelData; icon: modelData; size: 20; color: AppColors.text }
            }
            Item { width: 20; height: 1 }
            Repeater {
                model: page.marks
                NavIcon { required property string modelData; mark: modelData; size: 20; stroke: 1.6; color: AppColors.text }
            }
        }
        Row {
            spacing: 18
            Repeater {
                model: page.marks
                NavIcon { required property string modelData; mark: modelData; size: 40; stroke: 1.4; color: AppColors.muted }
            }
            AppIcon { icon: "heart"; size: 40; color: AppColors.danger; strokeWidth: 2 }
            AppIcon { icon: "play"; size: 40; color: AppColors.accent }
        }

        Heading { text: "PRESS FEEDBACK · POPS · BUTTONS" }
        Row {
            spacing: 18
            Tactile {
                width: 160; height: 56
                tap: function() {}
                Rectangle {
                    anchors.fill: parent; radius: 14; color: AppColors.surface
                    border.width: 1; border.color: AppColors.outline
                    Text { anchors.centerIn: parent; text: "Tactile card"; color: AppColors.text
                           font: AppTypography.headStyle(15).font }
                }
            }
            TogglePop {
                id: pop
                width: 56; height: 56
                value: true
                amount: 0.18
                Rectangle {
                    anchors.fill: parent; radius: 28
                    color: Qt.tint(AppColors.control, AppColors.alpha(AppColors.accent, 0.4 * pop.t))
                    AppIcon { anchors.centerIn: parent; icon: "bookmark"; size: 22; color: AppColors.text }
                }
            }
            Rectangle {
                width: 120; height: 56; radius: 12; color: "#5a4b3a"
                Row {
                    anchors.centerIn: parent
                    spacing: 10
                    OverlayCircleButton { icon: "play"; size: 40; iconSize: 18 }
                    OverlayCircleButton { icon: "plus"; size: 40; iconSize: 18; busy: true }
                }
            }
            RetryButton { label: "Retry"; anchors.verticalCenter: parent.verticalCenter }
            RetryButton { label: "Close"; anchors.verticalCenter: parent.verticalCenter }
            SupportTextLink { anchors.verticalCenter: parent.verticalCenter }
        }

        Heading { text: "STOCK CONTROLS" }
        Row {
            spacing: 14
            TextField { width: 260; placeholderText: "Email" }
            TextField { objectName: "focusedField"; width: 260; text: "focused@example.com" }
            Button { text: "Later" }
            Button { text: "Install"; highlighted: true }
            Frame {
                width: 160; height: 46
                Text { anchors.centerIn: parent; text: "Card"; color: AppColors.text
                       font: AppTypography.bodyStyle(13).font }
            }
        }

        Heading { text: "SKELETONS (shimmer at mid-sweep)" }
        SkeletonShimmer {
            objectName: "galleryShimmer"
            width: 760; height: 290
            Row {
                spacing: 14
                SkeletonPosterCard { width: 120 }
                SkeletonPosterCard { width: 120; extraLine: true }
                SkeletonPosterCard { width: 120 }
                Column {
                    width: 320
                    spacing: 10
                    Skeleton { width: 64; height: 64; radius: 999 }
                    SkeletonLine { lineHeight: 14 }
                    SkeletonLine { widthFactor: 0.7 }
                    SkeletonLine { widthFactor: 0.45 }
                    Skeleton { width: 320; height: 90; radius: 14 }
                }
            }
        }
    }

    Rectangle {
        objectName: "menuAnchor"
        x: 1010; y: 600; width: 200; height: 36; radius: 18
        color: AppColors.control
        Text { anchors.centerIn: parent; text: "Sort ▾"; color: AppColors.text
               font: AppTypography.bodyStyle(13).font }
    }

    AppSnackBarHost {}
}
