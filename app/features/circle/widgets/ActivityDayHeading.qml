import QtQuick
import Quorvane

// A day's heading in the activity feed ("Today", "Yesterday", "Monday",
// "5 March"): small, semi-bold and muted, with less room above it when it
// opens the list.
Item {
    id: root
    property string label
    property bool first: false

    width: parent ? parent.width : 0
    height: (first ? 8 : 22) + labelText.implicitHeight + 6

    Text {
        id: labelText
        objectName: "activityDayLabel"
        x: 16
        y: root.first ? 8 : 22
        text: root.label
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.bodyStyle(12.5, {weight: 600}).font
    }
}
