import QtQuick
import Quorvane

// The wide hero: a rounded stage at least minHeight tall holding the picture,
// two scrims and the lede at its bottom; a taller lede makes it taller.
Item {
    id: root
    property real minHeight: 420
    property Component picture
    property Component lede

    implicitHeight: stage.height + 32
    height: implicitHeight

    RoundedClip {
        id: stage
        x: 16
        y: 16
        width: root.width - 32
        height: Math.max(root.minHeight, ledeLoader.height + 64)
        radius: 32
        surround: AppColors.background

        Loader {
            anchors.fill: parent
            sourceComponent: root.picture
        }
        DetailScrim { atTop: true; height: 320 }
        DetailScrim { atTop: false; height: 320 }
        Loader {
            id: ledeLoader
            x: 32
            y: stage.height - 32 - height
            width: stage.width - 64
            sourceComponent: root.lede
        }
    }
}
