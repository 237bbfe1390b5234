import QtQuick
import QtQuick.Window
import Quorvane

// A title's backdrop covering its box, decoded at the screen's width and
// faded in when it comes in after the box first showed; the placeholder
// colour while it loads or when it fails.
Rectangle {
    id: root
    property string url
    readonly property int pixels: Math.round((Screen.width > 0 ? Screen.width : 1920) * Screen.devicePixelRatio)
    readonly property bool ready: image.status === Image.Ready
    // Wholly shown, failed or without a picture: nothing more will change.
    readonly property bool settled: image.status === Image.Null || image.status === Image.Error
                                    || (image.status === Image.Ready && image.opacity >= 1)
    color: AppColors.placeholder
    clip: true

    // A picture there by the first frame that shows this box appears at
    // once; one that comes in later fades in.
    property bool drawn: false
    Connections {
        target: root.Window.window
        enabled: !root.drawn && root.visible
        function onFrameSwapped() { root.drawn = true }
    }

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
            enabled: !AppMotion.reducedMotion && root.drawn
            NumberAnimation { duration: 250 }
        }
    }
}
