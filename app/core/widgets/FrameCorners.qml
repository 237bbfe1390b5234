import QtQuick
import Quorvane

// For a bordered rounded box whose content fills its square corners (a
// Rectangle's clip cuts only its square): the corners outside the rounding
// painted in the colour the box sits on, then the box's outline drawn again
// over them. Goes last inside the box.
Item {
    id: root
    required property Rectangle box
    // What the box sits on.
    property color color: AppColors.background

    anchors.fill: parent
    CornerCuts { anchors.fill: parent; radius: root.box.radius; color: root.color }
    Rectangle {
        anchors.fill: parent
        radius: root.box.radius
        color: "transparent"
        border.width: root.box.border.width
        border.color: root.box.border.color
    }
}
