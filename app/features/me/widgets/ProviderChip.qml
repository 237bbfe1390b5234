import QtQuick
import Quorvane

// A sign-in provider on the account card: its mark and a label in a pill.
Rectangle {
    id: chip
    property Component mark: null
    property string label: ""

    implicitWidth: row.implicitWidth + 24
    implicitHeight: 30
    radius: height / 2
    color: AppColors.background
    border.width: 1
    border.color: AppColors.outline

    Row {
        id: row
        x: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Item {
            width: 16
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            Loader { anchors.centerIn: parent; sourceComponent: chip.mark }
        }
        Text {
            objectName: "providerChipLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: chip.label
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.bodyStyle(13).font
        }
    }
}
