import QtQuick
import Quorvane

// One of the two buttons under the lists: plain, or filled with the accent.
Tactile {
    id: button
    property string label: ""
    property bool accent: false

    height: 44
    pressedScale: 0.97
    Accessible.role: Accessible.Button
    Accessible.name: label
    Rectangle {
        anchors.fill: parent
        radius: 14
        color: button.accent ? AppColors.accent : AppColors.surface
        border.width: button.accent ? 0 : 1
        border.color: AppColors.outline
        Text {
            anchors.centerIn: parent
            text: button.label
            textFormat: Text.PlainText
            color: button.accent ? "white" : AppColors.text
            font: AppTypography.headStyle(14, {weight: 600}).font
        }
    }
}
