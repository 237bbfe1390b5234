import QtQuick
import QtQuick.Controls
import Quorvane

// One message's actions: the six quick reactions across the top (those the
// user gave tinted), a divider, then the rows its opener offers. Answers
// {emoji} for a reaction, {action} for a row; dismissed, nothing.
ContentBottomSheet {
    id: sheet
    objectName: "messageActionsPopup"
    // [{emoji, selected}] and [{key, label, icon, danger}], from the opener.
    property var reactions: []
    property var rows: []
    barrierOpacity: 0.6

    Column {
        objectName: "messageActionsSheet"
        width: parent.width
        bottomPadding: 14

        Row {
            id: reactionRow
            objectName: "quickReactions"
            x: 16
            width: parent.width - 32
            height: 64
            readonly property real cell: width / Math.max(1, sheet.reactions.length)

            Repeater {
                model: sheet.reactions
                delegate: Item {
                    width: reactionRow.cell
                    height: reactionRow.height
                    Tactile {
                        objectName: "quickReaction" + index
                        readonly property bool selected: modelData.selected
                        anchors.centerIn: parent
                        width: 50
                        height: 50
                        pressedScale: 0.9
                        tap: function () { sheet.answer = {emoji: modelData.emoji}; sheet.close() }

                        Accessible.role: Accessible.Button
                        Accessible.name: "React " + modelData.emoji
                        Accessible.checkable: true
                        Accessible.checked: modelData.selected
                        Accessible.selected: modelData.selected

                        Rectangle {
                            objectName: "quickReactionTarget"
                            width: 50
                            height: 50
                            radius: 25
                            color: modelData.selected ? AppColors.alpha(AppColors.accent, 0.22) : AppColors.alpha(AppColors.text, 0.06)
                            border.width: modelData.selected ? 1.5 : 0
                            border.color: AppColors.accent
                        }
                        Text {
                            anchors.centerIn: parent
                            text: modelData.emoji
                            textFormat: Text.PlainText
                            font.family: "Noto Color Emoji"
                            font.pixelSize: 26
                        }
                    }
                }
            }
        }

        Rectangle {
            objectName: "messageActionsDivider"
            x: 16
            width: parent.width - 32
            height: 1
            color: AppColors.outline
        }
        Item { width: 1; height: 6 }

        Repeater {
            model: sheet.rows
            delegate: Tactile {
                id: actionRow
                objectName: "messageAction_" + modelData.key
                readonly property color tint: modelData.danger ? AppColors.danger : AppColors.text
                width: parent.width
                height: 52
                pressedScale: 0.98
                tap: function () { sheet.answer = {action: modelData.key}; sheet.close() }

                Accessible.role: Accessible.Button
                Accessible.name: modelData.label

                AppIcon {
                    x: 24
                    anchors.verticalCenter: parent.verticalCenter
                    icon: modelData.icon
                    size: 20
                    strokeWidth: 1.7
                    color: actionRow.tint
                }
                Text {
                    objectName: "messageActionLabel"
                    x: 60
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData.label
                    textFormat: Text.PlainText
                    color: actionRow.tint
                    font: AppTypography.bodyStyle(15, {weight: 500}).font
                }
            }
        }
    }
}
