import QtQuick
import Quorvane

// One option of a poll: a 44-pixel tap target around a 32-pixel bar whose
// fill is the option's share of the votes; a check mark and a border when
// it is the user's vote; the vote count at the right.
Tactile {
    id: root
    objectName: "circleChatPollOption"
    property bool mine: false
    property string label
    property string votes
    property real share: 0
    property bool selected: false
    property var chosen: null

    implicitHeight: 44
    pressedScale: 0.98
    tap: function () { if (root.chosen) root.chosen() }

    Rectangle {
        id: bar
        y: 6
        width: root.width
        height: 32
        radius: 8
        color: root.mine ? Qt.rgba(0, 0, 0, 0.08) : AppColors.alpha(AppColors.text, 0.05)
        border.width: root.selected ? 1.5 : 0
        border.color: root.mine ? AppColors.background : AppColors.accent

        Rectangle {
            objectName: "pollOptionFill"
            width: bar.width * Math.max(0, Math.min(1, root.share))
            height: bar.height
            radius: bar.radius
            color: root.mine ? Qt.rgba(0, 0, 0, 0.22) : AppColors.alpha(AppColors.accent, 0.2)
        }
        Row {
            x: 10
            height: bar.height
            spacing: 6
            width: bar.width - 20 - count.width
            AppIcon {
                objectName: "pollOptionCheck"
                visible: root.selected
                anchors.verticalCenter: parent.verticalCenter
                icon: "check"
                size: 14
                strokeWidth: 2.2
                color: root.mine ? AppColors.background : AppColors.accent
            }
            Text {
                objectName: "pollOptionLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - (root.selected ? 20 : 0)
                text: root.label
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                color: root.mine ? AppColors.background : AppColors.text
                font: AppTypography.bodyStyle(13, {weight: root.selected ? 600 : 400}).font
            }
        }
        Text {
            id: count
            objectName: "pollOptionVotes"
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: root.votes
            textFormat: Text.PlainText
            color: root.mine ? AppColors.background : AppColors.muted
            font: AppTypography.bodyStyle(12, {weight: 600}).font
        }
    }
}
