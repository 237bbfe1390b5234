import QtQuick
import Quorvane

// A pill: strong ones filled with the raised surface and outlined, plain
// ones bare with a muted label; an optional icon before the label.
Rectangle {
    id: chip
    property string label: ""
    property var icon: null
    property bool strong: false
    readonly property bool hasIcon: icon !== null && icon !== undefined && icon !== ""
    implicitWidth: row.implicitWidth + (strong ? 24 : 8)
    implicitHeight: 30
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: strong ? AppColors.raised : "transparent"
    border.width: strong ? 1 : 0
    border.color: AppColors.outline
    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6
        AppIcon {
            visible: chip.hasIcon
            anchors.verticalCenter: parent.verticalCenter
            icon: chip.hasIcon ? chip.icon : []
            size: 14; strokeWidth: 1.8; color: AppColors.muted
        }
        Text {
            objectName: "chipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            textFormat: Text.PlainText
            color: chip.strong ? AppColors.text : AppColors.muted
            font: AppTypography.bodyStyle(13, {weight: chip.strong ? 600 : 500}).font
        }
    }
}
