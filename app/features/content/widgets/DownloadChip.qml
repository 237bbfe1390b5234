import QtQuick
import Quorvane

// One filter chip: optional icon and badge, the label and "(<count>)";
// highlighted when selected, dimmed and inert without an action.
Tactile {
    id: chip
    property string label
    property int count: 0
    property bool selected: false
    property string badge: ""
    property string iconName: "" // "tv", "captions" or none
    property bool active: true
    property bool boldWhenSelected: true
    property real padding: 12
    signal picked()

    objectName: "chip-" + label
    width: row.implicitWidth + padding * 2
    height: 34
    opacity: active ? 1 : 0.4
    tap: active ? function () { chip.picked() } : null
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        width: chip.width
        height: chip.height
        radius: height / 2
        color: chip.selected ? AppColors.accent : Qt.rgba(1, 1, 1, 0.07)
        border.width: chip.selected ? 0 : 1
        border.color: Qt.rgba(1, 1, 1, 0.12)
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            AppIcon {
                visible: chip.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                size: 14
                color: AppColors.text
                icon: chip.iconName === "tv"
                      ? [["rect", {x: "3", y: "5", width: "18", height: "12", rx: "2", stroke: "currentColor"}],
                         ["path", {d: "M8 21H16", stroke: "currentColor"}]]
                      : [["rect", {x: "3", y: "5", width: "18", height: "14", rx: "2", stroke: "currentColor"}],
                         ["path", {d: "M7 13H11M13 13H17M7 16H15", stroke: "currentColor"}]]
            }
            Rectangle {
                visible: chip.badge.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: badgeText.implicitWidth + 8
                height: 18
                radius: 4
                color: Qt.rgba(1, 1, 1, 0.16)
                Text {
                    id: badgeText
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: chip.badge
                    color: AppColors.text
                    font: AppTypography.bodyStyle(10, {weight: 700}).font
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: chip.label + " (" + chip.count + ")"
                color: AppColors.text
                font: AppTypography.bodyStyle(13, {weight: chip.selected && chip.boldWhenSelected ? 700 : 500}).font
            }
        }
    }
}
