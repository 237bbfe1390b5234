import QtQuick
import Quorvane

// One episode of the desktop rail: a 16:9 still with a play disc (a spinner
// while it starts), the watched eye or the progress bar, a hover outline, and
// "<n>. <title>" with the running time or size below. A click or Enter plays.
Tactile {
    id: root

    property int number: 0
    property string title
    property string subtitle
    property url picture
    property real progress: -1
    property bool watched: false
    property bool starting: false
    property var play: null

    readonly property bool hovered: hover.hovered
    // The still's decoded width in device pixels (the image cache's key).
    readonly property int stillWidth: EpisodeGuideLayout.stillDecodeWidth(Screen.devicePixelRatio)

    // The decoded still stays in the image cache only while this card shows
    // it: a card that takes another still, or goes, lets go of its own.
    property url heldStill
    property int heldWidth: 0
    function holdStill() {
        if (String(heldStill).length > 0 && (heldStill !== picture || heldWidth !== stillWidth))
            CdnImages.release(heldStill, heldWidth)
        heldStill = picture
        heldWidth = stillWidth
    }
    onPictureChanged: holdStill()
    onStillWidthChanged: holdStill()
    Component.onCompleted: holdStill()
    Component.onDestruction: if (String(heldStill).length > 0) CdnImages.release(heldStill, heldWidth)

    width: 264
    height: 148.5 + 8 + titleText.height + (subtitle.length > 0 ? 3 + subtitleText.height : 0)
    pressedScale: 0.98
    tap: function () { if (root.play) root.play() }
    activeFocusOnTab: true
    Keys.onReturnPressed: if (root.play) root.play()
    Keys.onEnterPressed: if (root.play) root.play()
    Accessible.role: Accessible.Button
    Accessible.name: number + ". " + title

    HoverHandler { id: hover }

    Item {
        id: pictureBox
        width: 264
        height: 148.5

        // The flat box shows while the still loads or fails, and goes once
        // the still covers it (less to paint per frame).
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: AppColors.placeholder
            visible: !(still.loaded && still.image.opacity >= 1)
        }
        RoundedPicture {
            id: still
            objectName: "guideStill"
            anchors.fill: parent
            visible: String(root.picture).length > 0
            source: root.picture
            // The corners are cut by the flat fans below: one opaque draw
            // for the whole rail instead of a blended path per card.
            radius: 0
            fadeMs: 180
            // The image asks for its size in device pixels: 264 at the
            // screen's ratio, round(ratio x 264).
            decodeWidth: 264
        }
        // The still is decoded at the size it is drawn: sampled pixel for
        // pixel it looks the same unfiltered and costs far less to paint. A
        // still that had to be scaled (smaller than the card, another shape)
        // stays filtered.
        Binding {
            target: still.image
            property: "smooth"
            value: Math.abs(still.image.paintedWidth - still.image.implicitWidth) >= 1
                   || Math.abs(still.image.paintedHeight - still.image.implicitHeight) >= 1
        }
        CornerCuts {
            anchors.fill: parent
            visible: still.visible && still.loaded
            radius: 12
            color: AppColors.background
        }
        EpisodePlayDisc {
            objectName: "guideCardDisc"
            anchors.centerIn: parent
            width: 36
            height: 36
            showsIcon: !root.starting
            Loader {
                active: root.starting
                anchors.fill: parent
                anchors.margins: 8
                sourceComponent: BusySpinner {
                    objectName: "guideCardSpinner"
                    size: 20
                    strokeWidth: 2
                    color: "white"
                }
            }
        }
        Loader {
            active: root.watched
            x: parent.width - 8 - 16
            y: 8
            sourceComponent: AppIcon {
                objectName: "guideCardEye"
                icon: "eye"
                size: 16
                color: "white"
            }
        }
        Item {
            visible: !root.watched && root.progress >= 0
            anchors.fill: parent
            clip: true
            Rectangle {
                objectName: "guideCardBar"
                y: parent.height - 3
                width: Math.max(0, Math.min(1, root.progress)) * parent.width
                height: 3
                color: AppColors.accent
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 12
            color: "transparent"
            border.width: root.activeFocus ? 2 : 1.5
            border.color: root.activeFocus ? AppColors.accent : Qt.rgba(1, 1, 1, 0.45)
            opacity: root.hovered || root.activeFocus ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: AppMotion.reducedMotion ? 0 : 160 } }
        }
    }
    Text {
        id: titleText
        objectName: "guideCardTitle"
        y: pictureBox.height + 8
        width: 264
        text: root.number + ". " + root.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: AppColors.text
        font: AppTypography.bodyStyle(14, {weight: 500}).font
        // A line box of 1.3 times the size, as the rail's height counts it.
        lineHeight: font.pixelSize * 1.3
        lineHeightMode: Text.FixedHeight
    }
    Text {
        id: subtitleText
        objectName: "guideCardSubtitle"
        visible: root.subtitle.length > 0
        y: titleText.y + titleText.height + 3
        width: 264
        text: root.subtitle
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: AppColors.muted
        font: AppTypography.bodyStyle(12).font
        lineHeight: font.pixelSize * 1.3
        lineHeightMode: Text.FixedHeight
    }
}
