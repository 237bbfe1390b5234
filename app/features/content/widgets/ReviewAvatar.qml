import QtQuick
import QtQuick.Window
import Quorvane

// A 36 round avatar: the picture (http or https only, decoded through the
// image cache at its painted square, cut around the centre), an empty disc
// while it loads, else the initial. The round cut is a ring in the colour the
// avatar sits on, drawn over the picture: no layer, shader or path per avatar.
Item {
    id: root
    property string url
    property string initial: "?"
    property color cornerColor: AppColors.surface
    readonly property int pixels: Math.round(36 * Screen.devicePixelRatio)
    width: 36
    height: 36

    Rectangle {
        anchors.fill: parent
        radius: 18
        color: AppColors.raised
        Text {
            objectName: "avatarInitial"
            visible: root.url.length === 0 || picture.failed
            anchors.centerIn: parent
            text: root.initial
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.bodyStyle(12, {weight: 700}).font
        }
    }
    Image {
        id: picture
        objectName: "avatarPicture"
        readonly property bool failed: status === Image.Error || String(source).length === 0
        visible: root.url.length > 0
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        source: root.url.length > 0 ? CdnImages.source(root.url, root.pixels) : ""
        sourceSize.width: root.pixels
        sourceSize.height: root.pixels
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
    // The ring's inner edge is the avatar's circle; its outer edge reaches
    // past the square's corners (18 + 8 > 18 x sqrt 2).
    Rectangle {
        visible: picture.status === Image.Ready
        anchors.centerIn: parent
        width: 52
        height: 52
        radius: 26
        color: "transparent"
        border.width: 8
        border.color: root.cornerColor
    }
}
