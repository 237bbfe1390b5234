import QtQuick
import Quorvane

// "Your Next Watch": a rail with one tab per shelf, a loading face, or the
// locked card that tells how the picks are earned.
Item {
    id: root
    property HomeNextWatchSection section
    width: parent ? parent.width : 0
    implicitHeight: face.item ? face.item.implicitHeight : 0
    height: implicitHeight

    Loader {
        id: face
        objectName: "nextWatchFace"
        width: root.width
        sourceComponent: !root.section ? null
                         : root.section.face === "ready" ? readyFace
                         : root.section.face === "loading" ? loadingFace : lockedFace
    }

    Component {
        id: loadingFace
        Column {
            objectName: "nextWatchLoading"
            width: root.width
            RailHeading { width: root.width; title: "Your Next Watch" }
            Item { width: 1; height: 10 }
            Text {
                x: 16
                text: "Working out what to show you…"
                color: AppColors.muted
                font: AppTypography.bodyStyle(13).font
            }
            Item { width: 1; height: 14 }
            SkeletonRail { width: root.width; count: 8 }
        }
    }

    Component {
        id: readyFace
        PosterRailSection {
            objectName: "nextWatchRail"
            width: root.width
            title: "Your Next Watch"
            titles: root.section.titles
            itemCount: titles.length
            emptyText: "Nothing in this shelf today."
            headingTap: function () { root.section.openShelf() }
            subtitle: root.section.shelfLabels.length >= 2 || root.section.reason.length > 0 ? header : null
            cardSection: root.section
            withType: true
            Component {
                id: header
                Column {
                    width: root.width
                    Flickable {
                        visible: root.section.shelfLabels.length >= 2
                        width: root.width
                        height: visible ? tabs.height : 0
                        contentWidth: tabs.width + 32
                        flickableDirection: Flickable.HorizontalFlick
                        SegmentedTabs {
                            id: tabs
                            objectName: "shelfTabs"
                            x: 16
                            labels: root.section.shelfLabels
                            selected: root.section.shownIndex
                            tabPadding: 10
                            tabHeight: 26
                            outerPadding: 4
                            select: function (i) { root.section.selectShelf(i) }
                        }
                    }
                    Item { width: 1; height: 8; visible: root.section.shelfLabels.length >= 2 && root.section.reason.length > 0 }
                    Text {
                        objectName: "shelfReason"
                        visible: root.section.reason.length > 0
                        x: 16
                        width: root.width - 32
                        text: root.section.reason
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(13).font
                    }
                }
            }
        }
    }

    Component {
        id: lockedFace
        Column {
            objectName: "nextWatchLocked"
            width: root.width
            RailHeading { width: root.width; title: "Your Next Watch" }
            Item { width: 1; height: 14 }
            Rectangle {
                id: card
                x: 16
                width: root.width - 32
                height: content.implicitHeight + 36
                radius: 16
                color: AppColors.surface
                border.width: 1
                border.color: AppColors.outline
                clip: true
                Accessible.name: "Your Next Watch is locked"

                Item {
                    id: band
                    anchors.fill: parent
                    enabled: false
                    // The teaser posters, blurred and faint: plain pictures
                    // made once (BlurredImages), no off-screen layer.
                    Row {
                        id: tiles
                        spacing: 8
                        height: card.height
                        Repeater {
                            model: root.section.teaserPosters
                            delegate: Item {
                                required property string modelData
                                width: 96
                                height: card.height
                                Rectangle {
                                    anchors.fill: parent
                                    visible: tile.status !== Image.Ready
                                    opacity: 0.4
                                    color: AppColors.placeholder
                                }
                                Image {
                                    id: tile
                                    anchors.fill: parent
                                    opacity: 0.4
                                    asynchronous: true
                                    smooth: true
                                    source: BlurredImages.source(CdnImages.source(modelData, Math.round(153.6 * Screen.devicePixelRatio)),
                                                                 12, 96)
                                    sourceSize: Qt.size(Math.round(96 * Screen.devicePixelRatio),
                                                        Math.round(card.height * Screen.devicePixelRatio))
                                }
                            }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        gradient: Gradient {
                            orientation: Gradient.Horizontal
                            GradientStop { position: 0; color: AppColors.surface }
                            GradientStop { position: 0.5; color: AppColors.alpha(AppColors.surface, 0.85) }
                            GradientStop { position: 1; color: AppColors.alpha(AppColors.surface, 0.7) }
                        }
                    }
                }

                Column {
                    id: content
                    x: 18
                    y: 18
                    width: card.width - 36
                    Row {
                        width: parent.width
                        spacing: 14
                        Rectangle {
                            width: 44
                            height: 44
                            radius: 22
                            color: AppColors.raised
                            AppIcon {
                                anchors.centerIn: parent
                                size: 20
                                strokeWidth: 1.8
                                color: AppColors.text
                                icon: [["rect", {x: "5", y: "10.5", width: "14", height: "10", rx: "2", stroke: "currentColor"}],
                                       ["path", {d: "M8 10.5V7.5C8 5.3 9.8 3.5 12 3.5C14.2 3.5 16 5.3 16 7.5V10.5", stroke: "currentColor"}]]
                            }
                        }
                        Column {
                            width: parent.width - 58
                            spacing: 4
                            Text {
                                objectName: "lockTitle"
                                width: parent.width
                                text: root.section.lockTitle
                                color: AppColors.text
                                wrapMode: Text.Wrap
                                font: AppTypography.headStyle(16, {weight: 600}).font
                            }
                            Text {
                                width: parent.width
                                text: root.section.lockBody
                                color: AppColors.muted
                                wrapMode: Text.Wrap
                                font: AppTypography.bodyStyle(13).font
                            }
                        }
                    }
                    Item { width: 1; height: 16; visible: root.section.gates.length > 0 }
                    Repeater {
                        model: root.section.gates
                        delegate: Column {
                            id: gate
                            required property int index
                            required property var modelData
                            objectName: "gate:" + modelData.label
                            width: content.width
                            topPadding: index > 0 ? 10 : 0
                            spacing: 5
                            Item {
                                width: parent.width
                                height: gateLabel.implicitHeight
                                Text { id: gateLabel; text: gate.modelData.label; color: AppColors.text; font: AppTypography.bodyStyle(11.5, {weight: 700}).font }
                                Row {
                                    anchors.right: parent.right
                                    spacing: 4
                                    Text { objectName: "gateText"; text: gate.modelData.text; color: AppColors.text; font: AppTypography.bodyStyle(11.5).font }
                                    AppIcon { visible: gate.modelData.reached; icon: "check"; size: 12; color: "#9BAA82"; anchors.verticalCenter: parent.verticalCenter }
                                }
                            }
                            Rectangle {
                                width: parent.width
                                height: 6
                                radius: 3
                                color: AppColors.placeholder
                                Rectangle {
                                    objectName: "gateFill"
                                    width: parent.width * gate.modelData.fraction
                                    height: 6
                                    radius: 3
                                    color: gate.modelData.reached ? "#9BAA82" : AppColors.text
                                }
                            }
                        }
                    }
                    Item { width: 1; height: 18 }
                    Tactile {
                        objectName: "nextWatchCta"
                        width: ctaRow.implicitWidth + 36
                        height: 42
                        tap: function () { root.section.act() }
                        Accessible.role: Accessible.Button
                        Accessible.name: root.section.ctaLabel
                        Rectangle {
                            anchors.fill: parent
                            radius: 21
                            color: AppColors.text
                            Row {
                                id: ctaRow
                                anchors.centerIn: parent
                                spacing: 6
                                Text {
                                    objectName: "ctaLabel"
                                    text: root.section.ctaLabel
                                    color: AppColors.background
                                    font: AppTypography.bodyStyle(14, {weight: 700}).font
                                }
                                AppIcon { icon: "chevron-right"; size: 17; strokeWidth: 2; color: AppColors.background; anchors.verticalCenter: parent.verticalCenter }
                            }
                        }
                    }
                }
                // The teaser band fills the square corners, which the card's
                // clip does not round: paint them over, then the outline again.
                FrameCorners { box: card }
            }
        }
    }
}
