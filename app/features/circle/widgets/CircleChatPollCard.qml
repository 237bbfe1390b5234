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
    // By count, not by the list: a poll reused for another message with as
    // many options keeps its bars and only changes their text and fill.
    Repeater {
        model: root.options.length
        CircleChatPollOption {
            required property int index
            readonly property var option: root.options[index] || ({})
            width: root.width
            mine: root.mine
            label: option.label || ""
            votes: option.votes || ""
            share: option.share || 0
            selected: !!option.selected
            chosen: function () { if (root.voted) root.voted(option.selected ? -1 : option.index) }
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
