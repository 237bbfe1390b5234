import QtQuick
import Quorvane

// A group's icon and its label in capitals.
Row {
    property string label: ""
    property string icon: "info"
    spacing: 8
    AppIcon {
        anchors.verticalCenter: parent.verticalCenter
        icon: parent.icon
        size: 14
        color: AppColors.muted
    }
    Text {
        anchors.verticalCenter: parent.verticalCenter
        text: parent.label.toUpperCase()
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.headStyle(11.5, {weight: 600}).font
    }
}
