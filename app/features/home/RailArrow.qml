import QtQuick
import Quorvane

// The round arrow of a rail or of the trending hero.
Tactile {
    id: root
    property bool pointsLeft: false
    property string label
    property real diameter: 44
    property real iconSize: 20

    width: diameter
    height: diameter
    opacity: enabled ? 1 : 0.3
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: AppColors.alpha(AppColors.raised, 0.72)
        border.width: 1
        border.color: AppColors.alpha(AppColors.text, 0.14)
        AppIcon {
            anchors.centerIn: parent
            icon: "chevron-right"
            rotation: root.pointsLeft ? 180 : 0
            size: root.iconSize
            strokeWidth: 2
            color: AppColors.text
        }
    }
}
