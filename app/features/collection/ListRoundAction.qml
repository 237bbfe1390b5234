import QtQuick
import Quorvane

// A 42-pixel round icon button of the list and franchise headers.
Tactile {
    id: root
    property var icon
    property string label
    property color iconColor: AppColors.text
    property color fill: AppColors.surface

    width: 42; height: 42
    pressedScale: 0.92
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 21
        color: root.fill
        border.width: 1
        border.color: AppColors.outline
    }
    AppIcon {
        anchors.centerIn: parent
        icon: root.icon
        size: 19
        strokeWidth: 1.9
        color: root.iconColor
    }
}
