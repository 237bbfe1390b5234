import QtQuick
import QtQuick.Controls
import Quorvane

// Asks, before the first chat-bot link of a run, to link the account to
// Telegram first. answer: "connect" or "carryOn"; undefined when dismissed.
ContentBottomSheet {
    id: sheet
    objectName: "telegramNudgeSheet"

    Column {
        x: 24
        width: parent.width - 48
        spacing: 12
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: "Link Telegram to this account"
            color: AppColors.text
            font: AppTypography.headStyle(20).font
        }
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            textFormat: Text.PlainText
            text: "Linking is also what credits the files you take from the bot to your account here."
            color: AppColors.muted
            font: AppTypography.bodyStyle(14).font
        }
        Rectangle {
            objectName: "nudgeConnect"
            width: parent.width
            height: 46
            radius: 23
            color: AppColors.accent
            Text {
                anchors.centerIn: parent
                text: "Connect Telegram"
                color: "white"
                font: AppTypography.bodyStyle(15, {"weight": 600}).font
            }
            MouseArea {
                anchors.fill: parent
                onClicked: { sheet.answer = "connect"; sheet.close() }
            }
        }
        Item {
            objectName: "nudgeCarryOn"
            width: parent.width
            height: 40
            Text {
                anchors.centerIn: parent
                text: "Continue to Telegram"
                color: AppColors.text
                font: AppTypography.bodyStyle(15).font
            }
            MouseArea {
                anchors.fill: parent
                onClicked: { sheet.answer = "carryOn"; sheet.close() }
            }
        }
        Item { width: 1; height: 8 }
    }
}
