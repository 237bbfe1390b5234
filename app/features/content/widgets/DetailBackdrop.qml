import QtQuick
import QtQuick.Window
import Quorvane

// A title's backdrop covering its box, decoded at the screen's width and
// faded in; the placeholder colour while it loads or when it fails.
Rectangle {
    id: root
    property string url
    readonly property int pixels: Math.round((Screen.width > 0 ? Screen.width : 1920) * Screen.devicePixelRatio)
    readonly property bool ready: image.status === Image.Ready
    color: AppColors.placeholder
    clip: true

    Image {
        id: image
        objectName: "backdropImage"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        sourceSize.width: root.pixels
        source: root.url.length > 0 ? CdnImages.source(root.url, root.pixels) : ""
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity {
            enabled: !AppMotion.reducedMotion
            NumberAnimation { duration: 250 }
        }
    }
}
