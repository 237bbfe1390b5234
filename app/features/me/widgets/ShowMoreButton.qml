import QtQuick
import Quorvane

// A centred pill with a hairline border.
Item {
    id: button
    property string label: ""
    property var tap: null
    implicitHeight: 38
    width: parent ? parent.width : implicitWidth

    Tactile {
        objectName: "showMoreButton"
        anchors.horizontalCenter: parent.horizontalCenter
        width: text.implicitWidth + 36
        height: 38
        tap: function() { if (button.tap) button.tap() }
        Rectangle {
            anchors.fill: parent
            radius: height / 2
            color: AppColors.background
            border.width: 1
            border.color: AppColors.outline
        }
        Text {
            id: text
            anchors.centerIn: parent
            text: button.label
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.headStyle(13, {weight: 600}).font
        }
    }
}
