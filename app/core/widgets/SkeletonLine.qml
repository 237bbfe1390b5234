import QtQuick
import Quorvane

// A placeholder line of text: a capsule as high as `lineHeight`, spanning the
// available width, or `lineWidth` pixels, or `widthFactor` of the available
// width (the factor wins), aligned to the left.
Item {
    id: root

    property real lineWidth: NaN
    property real widthFactor: NaN
    property real lineHeight: 12

    width: parent ? parent.width : 0
    height: lineHeight

    Skeleton {
        objectName: "lineShape"
        x: 0
        anchors.verticalCenter: parent.verticalCenter
        height: root.lineHeight
        radius: height / 2
        width: !isNaN(root.widthFactor) ? root.width * root.widthFactor
             : !isNaN(root.lineWidth) ? root.lineWidth
             : root.width
    }
}
