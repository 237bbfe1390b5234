import QtQuick
import QtQuick.Window
import Quorvane

// A 36 round avatar: the picture (http or https only, decoded at its painted
// size through the image cache), an empty disc while it loads, else the initial.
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
    RoundedPicture {
        id: picture
        objectName: "avatarPicture"
        visible: root.url.length > 0
        anchors.fill: parent
        radius: 18
        cornerColor: root.cornerColor
        source: root.url.length > 0 ? CdnImages.source(root.url, root.pixels) : ""
        decodeWidth: root.pixels
    }
}
