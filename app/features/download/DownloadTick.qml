import QtQuick
import Quorvane

// The selection mark of a download row or header.
Rectangle {
    id: root
    property bool selected: false
    objectName: "downloadTick"
    width: 24
    height: 24
    radius: 12
    border.width: 1.5
    border.color: root.selected ? AppColors.accent : AppColors.outline
    color: root.selected ? AppColors.accent : "transparent"
    AppIcon {
        visible: root.selected
        anchors.centerIn: parent
        icon: "check"
        size: 14
        strokeWidth: 2
        color: AppColors.background
    }
}
