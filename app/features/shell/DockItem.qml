import QtQuick
import Quorvane

// One entry of the dock: its mark in a circle and its label below.
Tactile {
    id: item
    property var entry: ({})
    property bool selected: false
    signal activated()

    objectName: "dockItem:" + entry.label
    pressedScale: 0.9
    tap: function () { item.activated() }

    Accessible.role: Accessible.Button
    Accessible.name: entry.label || ""
    Accessible.checked: selected

    Column {
        anchors.centerIn: parent
        width: item.width
        spacing: 2

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 34
            height: 34
            radius: 17
            color: item.selected ? AppColors.alpha(AppColors.accent, 0.14) : "transparent"
            Behavior on color { ColorAnimation { duration: 220; easing.type: Easing.OutCubic } }

            NavIcon {
                anchors.centerIn: parent
                width: 20
                height: 20
                mark: item.entry.mark || "home"
                size: 20
                stroke: item.selected ? 2.0 : 1.7
                color: item.selected ? AppColors.accent : AppColors.muted
                scale: item.selected ? 1.06 : 1.0
                Behavior on scale { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
            }
            DownloadCountBadge {
                visible: item.entry.mark === "download" && count > 0
                ringColor: AppColors.raised
                width: implicitWidth
                height: implicitHeight
                x: parent.width + 5 - width
                y: -3
            }
        }
        Text {
            width: item.width
            horizontalAlignment: Text.AlignHCenter
            text: item.entry.label || ""
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 6
            color: item.selected ? AppColors.accent : AppColors.muted
            font: AppTypography.bodyStyle(10.5, {weight: item.selected ? 600 : 500, letterSpacing: -0.1}).font
        }
    }
}
