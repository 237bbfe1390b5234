import QtQuick
import QtQuick.Window
import Quorvane

// A poster of the activity feed: a rounded box in the placeholder colour,
// the picture (asked of the image CDN in its 320-pixel bucket, decoded at
// the painted width) covering it once loaded, and a border over it: in the
// background colour when ringed (stacked posters stand apart), else a faint
// outline. With an action it is a button.
Tactile {
    id: root
    property string url
    property bool ringed: false
    property var action: null
    readonly property var ref: url.length > 0 ? CdnImages.cdnRef(url, 320, width * Screen.devicePixelRatio) : null

    pressedScale: 0.96
    tap: root.action
    Accessible.role: root.action ? Accessible.Button : Accessible.Graphic
    Accessible.name: "Poster"

    Rectangle {
        width: root.width
        height: root.height
        radius: 6
        color: AppColors.placeholder
        clip: true
        Image {
            objectName: "activityPosterImage"
            anchors.fill: parent
            visible: status === Image.Ready
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            source: root.ref ? root.ref.source : ""
            sourceSize.width: root.ref ? root.ref.decodeWidth : 0
        }
    }
    Rectangle {
        width: root.width
        height: root.height
        radius: 6
        color: "transparent"
        border.width: root.ringed ? 1.5 : 1
        border.color: root.ringed ? AppColors.background : AppColors.alpha(AppColors.outline, 0.7)
    }
}
