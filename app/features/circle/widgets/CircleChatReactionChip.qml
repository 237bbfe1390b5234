import QtQuick
import Quorvane

// One emoji's tally under a message: the emoji and, above 1, the count;
// tinted when the user is among those who reacted. Its tap target is at
// least 44 by 44 pixels.
Tactile {
    id: root
    objectName: "circleChatReactionChip"
    property string emoji
    property string count
    property bool mine: false
    property var toggled: null

    implicitWidth: Math.max(44, pill.width)
    implicitHeight: 44
    pressedScale: 0.92
    tap: function () { if (root.toggled) root.toggled() }

    // Its empty texts would keep every scroll step of the chat walking it
    // (see quiet_texts.h).
    Component.onCompleted: QuietTexts.settle(root)

    Rectangle {
        id: pill
        x: (root.width - width) / 2
        y: 8
        width: chipRow.implicitWidth + 16
        height: 28
        radius: 14
        color: root.mine ? AppColors.alpha(AppColors.accent, 0.18) : AppColors.surface
        border.width: 1
        border.color: root.mine ? AppColors.accent : AppColors.outline
        Row {
            id: chipRow
            anchors.centerIn: parent
            spacing: 4
            Text {
                objectName: "chipEmoji"
                anchors.verticalCenter: parent.verticalCenter
                text: root.emoji
                textFormat: Text.PlainText
                color: AppColors.text
                font: AppTypography.bodyStyle(14).font
            }
            Text {
                objectName: "chipCount"
                visible: root.count.length > 0
                anchors.verticalCenter: parent.verticalCenter
                text: root.count
                textFormat: Text.PlainText
                color: root.mine ? AppColors.accent : AppColors.muted
                font: AppTypography.bodyStyle(12, {weight: 600}).font
            }
        }
    }
}
