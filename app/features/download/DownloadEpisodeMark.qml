import QtQuick
import Quorvane

// "E07" for an episode row, a file icon for anything else.
Rectangle {
    id: root
    // "E07", or empty when the label is not an episode label.
    property string mark: ""
    width: 30
    height: 24
    radius: 6
    color: AppColors.alpha(AppColors.raised, 0.6)
    Text {
        visible: root.mark.length > 0
        anchors.centerIn: parent
        text: root.mark
        textFormat: Text.PlainText
        color: AppColors.text
        font: AppTypography.bodyStyle(11.5, {weight: 600}).font
    }
    AppIcon {
        visible: root.mark.length === 0
        anchors.centerIn: parent
        icon: [["path", {d: "M7 3.5H13.5L18 8V20.5H7Z M13.5 3.5V8H18", stroke: "currentColor"}]]
        size: 16
        strokeWidth: 1.6
        color: AppColors.muted
    }
}
