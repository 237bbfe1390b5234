import QtQuick
import Quorvane

// The face of a catalogue title wherever titles are listed as posters: the
// poster (with the poster actions when the content id is known and a type
// badge when given), the title, an optional amber note and the rating and
// year chips. A tap calls `tapped`.
Tactile {
    id: root

    property string title
    property string posterUrl
    property var contentId: undefined       // integer or undefined
    property string contentType
    property var runtimeMinutes: undefined
    property string rating
    property var year: undefined
    property string note
    property string badge
    // Shadows under the poster's buttons (a rail's cards draw none).
    property bool actionShadows: true
    // A strip of many cards draws the poster's buttons as one still picture
    // and builds the live buttons only while the pointer is over the poster
    // (and while a launch they began is not over).
    property bool liveActionsOnHover: false
    // The display's pixel ratio; the poster is asked and decoded at the
    // card's width in device pixels.
    property real pixelRatio: Screen.devicePixelRatio
    // A watched title dimmed in a list: the poster, the coloured marks and
    // the poster buttons' tints drawn desaturated (a copy the image cache
    // makes once; the buttons' still face through the same matrix).
    property bool desaturated: false

    readonly property bool hasActions: contentId !== undefined && contentId !== null
    readonly property bool hasYear: year !== undefined && year !== null
    readonly property int posterPixels: Math.round(root.width * root.pixelRatio)
    readonly property real posterHeight: root.width * 22 / 15
    readonly property bool posterLoaded: picture.loaded
    readonly property bool liveActions: !root.liveActionsOnHover || posterHover.hovered || root.actionsStreaming
    // Set by the live buttons while a launch they began is not over (the
    // start-over question, the player): the launch runs from them, so they
    // stay whatever the pointer does. Read from the loader's item it would
    // loop through the loader's `active`.
    property bool actionsStreaming: false

    signal tapped()

    implicitWidth: 153.6
    implicitHeight: column.implicitHeight
    pressedScale: 0.955

    tap: function () { root.tapped() }
    // An empty note or badge would keep every scroll step walking the whole
    // card (see quiet_texts.h).
    Component.onCompleted: QuietTexts.settle(root)

    Column {
        id: column
        width: root.width

        Rectangle {
            id: poster
            objectName: "cardPoster"
            width: root.width
            height: root.posterHeight
            radius: 14
            // Not drawn once the picture hides it.
            color: picture.covers ? "transparent" : AppColors.placeholder

            RoundedPicture {
                id: picture
                objectName: "cardPicture"
                anchors.fill: parent
                radius: 14
                readonly property url plain: root.posterUrl.length > 0 && root.posterPixels > 0
                                             ? CdnImages.source(root.posterUrl, root.posterPixels) : ""
                source: root.desaturated ? DesaturatedImages.source(plain) : plain
                decodeWidth: root.posterPixels
            }

            AppIcon {
                objectName: "cardBroken"
                anchors.centerIn: parent
                visible: picture.failed
                size: 22
                strokeWidth: 1.6
                color: AppColors.muted
                icon: [["rect", {x: "3.5", y: "5", width: "17", height: "14", rx: "2.5", stroke: "currentColor"}],
                       ["circle", {cx: "9", cy: "10", r: "1.6", stroke: "currentColor"}],
                       ["path", {d: "M4 17L9.5 12.5L13 15.5L16 13L20 16.5", stroke: "currentColor"}]]
            }

            HoverHandler {
                id: posterHover
                enabled: root.liveActionsOnHover
            }

            PosterActionsFace {
                objectName: "cardActionsFace"
                anchors.fill: parent
                visible: root.hasActions && !actionsLoader.active
                contentId: root.hasActions ? root.contentId : 0
                buttonSize: 34
                iconSize: 16
                playSize: 32
                playIconSize: 15
                inset: 6
                spacing: 6
                showPlay: true
                desaturated: root.desaturated
            }

            Loader {
                id: actionsLoader
                objectName: "cardActions"
                anchors.fill: parent
                active: root.hasActions && root.liveActions
                sourceComponent: PosterActions {
                    id: liveButtons
                    contentId: root.contentId
                    contentType: root.contentType
                    title: root.title
                    posterUrl: root.posterUrl
                    runtimeMinutes: root.runtimeMinutes
                    buttonSize: 34
                    iconSize: 16
                    playSize: 32
                    playIconSize: 15
                    inset: 6
                    spacing: 6
                    showPlay: true
                    shadows: root.actionShadows
                    desaturated: root.desaturated

                    Binding {
                        target: root
                        property: "actionsStreaming"
                        value: liveButtons.actions.launching
                    }
                }
            }

            Rectangle {
                objectName: "cardBadge"
                visible: root.badge.length > 0
                x: 6
                y: parent.height - 6 - height
                width: badgeText.implicitWidth + 12
                height: badgeText.implicitHeight + 6
                radius: 6
                color: Qt.rgba(0, 0, 0, 0.55)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.12)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    text: root.badge
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font: AppTypography.bodyStyle(10, {weight: 500}).font
                }
            }
        }

        Item { width: 1; height: 8 }

        Text {
            objectName: "cardTitle"
            width: root.width
            text: root.title
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.headStyle(14, {weight: 500, letterSpacing: 0}).font
            lineHeight: 1.375
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "cardNote"
            visible: root.note.length > 0
            width: root.width
            text: root.note
            textFormat: Text.PlainText
            color: root.desaturated ? DesaturatedImages.color("#FBBF24") : "#FBBF24"
            font: AppTypography.bodyStyle(14, {weight: 600}).font
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        Item { width: 1; height: 6; visible: chips.visible }

        Row {
            id: chips
            objectName: "cardChips"
            visible: root.rating.length > 0 || root.hasYear
            spacing: 6

            MetaChip {
                objectName: "ratingChip"
                visible: root.rating.length > 0
                text: root.rating
                starred: true
                starColor: root.desaturated ? DesaturatedImages.color("#FBBF24") : "#FBBF24"
            }
            MetaChip {
                objectName: "yearChip"
                visible: root.hasYear
                text: root.hasYear ? String(root.year) : ""
            }
        }
    }
}
