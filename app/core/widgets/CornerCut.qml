import QtQuick
import Quorvane

// Rounds what a clipped rounded box holds. A Rectangle's clip cuts only its
// square box, so pictures and fills inside show past its rounded corners.
// Placed last inside such a box, this paints the area outside the box's
// rounded corners in `cornerColor` (the colour the box sits on) with a ring
// wider than the corners' gap, which the box's clip keeps to its corners,
// then draws the box's outline again over what it holds. Plain rectangles:
// no layer, mask or shader per box.
Item {
    id: root
    property color cornerColor: AppColors.background
    readonly property real cornerRadius: parent ? parent.radius : 0
    readonly property real outlineWidth: parent && parent.border ? parent.border.width : 0
    readonly property color outlineColor: parent && parent.border ? parent.border.color : "transparent"

    anchors.fill: parent

    Rectangle {
        // A rounded corner's farthest point from its arc lies r x (sqrt 2 - 1)
        // inside the square corner.
        readonly property real band: Math.ceil(root.cornerRadius * 0.42) + 2
        x: -band
        y: -band
        width: root.width + 2 * band
        height: root.height + 2 * band
        radius: root.cornerRadius + band
        color: "transparent"
        border.width: band
        border.color: root.cornerColor
    }
    Rectangle {
        visible: root.outlineWidth > 0
        anchors.fill: parent
        radius: root.cornerRadius
        color: "transparent"
        border.width: root.outlineWidth
        border.color: root.outlineColor
    }
}
