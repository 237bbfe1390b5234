import QtQuick
import Quorvane

// The heading of a day in a chat: a centred pill with "Today", "Yesterday",
// a weekday or a date.
Item {
    id: root
    objectName: "circleChatDaySeparator"
    property string label
    implicitHeight: 40
    height: implicitHeight

    Rectangle {
        anchors.centerIn: parent
        width: dayText.implicitWidth + 20
        height: 22
        radius: 11
        color: AppColors.surface
        Text {
            id: dayText
            objectName: "dayLabel"
            anchors.centerIn: parent
            text: root.label
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(11, {weight: 600}).font
        }
    }
}
