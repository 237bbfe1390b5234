import QtQuick
import Quorvane

// The red round cross over a title that the page can remove.
Tactile {
    id: root
    objectName: "removeBadge"
    width: 24; height: 24
    pressedScale: 0.82
    Accessible.role: Accessible.Button
    Accessible.name: "Remove from list"
    Rectangle {
        anchors.fill: parent
        radius: 12
        color: AppColors.danger
        border.width: 2
        border.color: AppColors.background
    }
    AppIcon {
        anchors.centerIn: parent
        size: 11; strokeWidth: 3
        color: "white"
        icon: [["path", {d: "M6 6L18 18M18 6L6 18", stroke: "currentColor"}]]
    }
}
