import QtQuick
import QtQuick.Window
import Quorvane

// A round avatar of `size`: the picture (http or https only, checked in C++,
// decoded through the image cache at its painted square, cut around the
// centre), an empty disc while it loads, else the initial on the disc. The
// round cut is a ring in the colour the avatar sits on, drawn over the
// picture: no layer, shader or path per avatar.
Item {
    id: root
    property real size: 36
    property string url
    property string initial: "?"
    property color cornerColor: AppColors.surface
    // The initial's look: the disc, the letter's colour and font.
    property color discColor: AppColors.raised
    property color initialColor: AppColors.text
    property font initialFont: AppTypography.bodyStyle(12, {weight: 700}).font
    readonly property int pixels: Math.round(size * Screen.devicePixelRatio)
    readonly property url pictureSource: RoundAvatarPictures.source(root.url, root.pixels)
    readonly property bool hasPicture: String(pictureSource).length > 0
    readonly property bool loading: hasPicture && picture.status === Image.Loading
    readonly property bool showsInitial: !hasPicture || picture.status === Image.Error
    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: root.size / 2
        color: root.discColor
        Text {
            objectName: "avatarInitial"
            visible: root.showsInitial
            anchors.centerIn: parent
            text: root.initial
            textFormat: Text.PlainText
            color: root.initialColor
            font: root.initialFont
        }
    }
    Image {
        id: picture
        objectName: "avatarPicture"
        visible: root.hasPicture
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        source: root.pictureSource
        sourceSize.width: root.pixels
        sourceSize.height: root.pixels
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
    // The ring's inner edge is the avatar's circle; its outer edge reaches
    // past the square's corners (r + w > r x sqrt 2).
    Rectangle {
        readonly property real band: Math.ceil(root.size * 0.22) + 1
        visible: picture.status === Image.Ready
        anchors.centerIn: parent
        width: root.size + 2 * band
        height: width
        radius: width / 2
        color: "transparent"
        border.width: band
        border.color: root.cornerColor
    }
}
