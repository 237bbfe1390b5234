import QtQuick
import QtQuick.Window
import Quorvane

// A download's poster, 98 x 55: web addresses through the image CDN, anything
// else (and a failed load) the placeholder with an image mark. With a play
// action a play mark sits in the middle.
Tactile {
    id: root

    property string posterUrl: ""
    property var playAction: null
    // What the thumbnail sits on, painted over the picture's square corners.
    property color cornerColor: AppColors.surface

    readonly property bool isWeb: /^https?:\/\//.test(posterUrl)
    readonly property var ref: isWeb ? CdnImages.cdnRef(posterUrl, 320, 98 * Screen.devicePixelRatio) : null

    width: 98
    height: 55
    pressedScale: playAction ? 0.94 : 1
    tap: playAction

    Rectangle {
        id: box
        width: 98
        height: 55
        radius: 8
        color: AppColors.placeholder
        clip: true

        AppIcon {
            objectName: "thumbnailFallback"
            visible: !root.isWeb || picture.status === Image.Error
            anchors.centerIn: parent
            icon: [["rect", {x: "4", y: "5", width: "16", height: "14", rx: "2", stroke: "currentColor"}],
                   ["path", {d: "M4 16L9 11L13 15L15.5 12.5L20 17", stroke: "currentColor"}]]
            size: 18
            strokeWidth: 1.6
            color: AppColors.muted
        }
        Image {
            id: picture
            anchors.fill: parent
            source: root.ref ? root.ref.source : ""
            sourceSize.width: root.ref ? root.ref.decodeWidth : 0
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            opacity: status === Image.Ready ? 1 : 0
            Behavior on opacity { NumberAnimation { duration: 180 } }
        }
        // The box's clip does not round the picture's corners.
        CornerCuts {
            objectName: "thumbnailCorners"
            anchors.fill: parent
            visible: picture.status === Image.Ready
            radius: box.radius
            color: root.cornerColor
        }
        Rectangle {
            visible: root.playAction !== null
            anchors.centerIn: parent
            width: 26
            height: 26
            radius: 13
            color: Qt.rgba(0, 0, 0, 0.45)
            AppIcon {
                anchors.centerIn: parent
                icon: "play"
                size: 12
                strokeWidth: 2
                color: "white"
            }
        }
    }
}
