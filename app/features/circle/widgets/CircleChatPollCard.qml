import QtQuick
import Quorvane

// A poll in a message: the question, one bar per option (a tap votes, a tap
// on the user's own vote takes it back) and the total of votes.
Column {
    id: root
    objectName: "circleChatPollCard"
    property bool mine: false
    property string question
    property var options: []
    property string totalLabel
    // Called with the option's index, or -1 to take the vote back.
    property var voted: null

    spacing: 0

    Text {
        objectName: "pollQuestion"
        width: root.width
        bottomPadding: 4
        text: root.question
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.mine ? AppColors.background : AppColors.text
        font: AppTypography.bodyStyle(14, {weight: 600}).font
    }
    Repeater {
        model: root.options
        CircleChatPollOption {
            required property var modelData
            width: root.width
            mine: root.mine
            label: modelData.label
            votes: modelData.votes
            share: modelData.share
            selected: modelData.selected
            chosen: function () { if (root.voted) root.voted(modelData.selected ? -1 : modelData.index) }
        }
    }
    Text {
        objectName: "pollTotal"
        topPadding: 2
        text: root.totalLabel
        textFormat: Text.PlainText
        color: root.mine ? Qt.rgba(0, 0, 0, 0.6) : AppColors.muted
        font: AppTypography.bodyStyle(11).font
    }
}
