import QtQuick
import QtQuick.Controls
import Quorvane

// Asks, before the first chat-bot link of a run, to link the account to
// Telegram first. answer: "connect" or "carryOn"; undefined when dismissed.
ContentBottomSheet {
    id: sheet
    objectName: "telegramNudgeSheet"
    maxFraction: 0.9
    barrierOpacity: 0.7

    background: Rectangle {
        objectName: "nudgeFace"
        color: AppColors.raised
        radius: 22
        border.width: 1
        border.color: AppColors.outline
        // Square, borderless bottom corners: the sheet stands on the window's edge.
        Rectangle {
            anchors.bottom: parent.bottom
            x: 1
            width: parent.width - 2
            height: 22
            color: parent.color
        }
    }

    Flickable {
        width: parent.width
        height: Math.min(content.implicitHeight, sheet.bodyMaxHeight)
        contentHeight: content.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        clip: contentHeight > height
        interactive: contentHeight > height

        Column {
            id: content
            x: 24
            width: parent.width - 48
            spacing: 14
            bottomPadding: 20

            Row {
                width: parent.width
                spacing: 12
                Rectangle {
                    objectName: "nudgeIcon"
                    width: 40
                    height: 40
                    radius: 20
                    color: AppColors.control
                    AppIcon { anchors.centerIn: parent; size: 19; color: AppColors.text; icon: "paper-plane" }
                }
                Text {
                    objectName: "nudgeTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 52
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: "Link Telegram to this account"
                    color: AppColors.text
                    font: AppTypography.headStyle(19, {weight: 700}).font
                }
            }
            Column {
                width: parent.width
                spacing: 6
                Text {
                    objectName: "nudgeIntro"
                    width: parent.width
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: "Link your account once and the bot knows it is you."
                    color: AppColors.text
                    font: AppTypography.bodyStyle(14).font
                }
                Text {
                    width: parent.width
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: "Linking is also what credits the files you take from the bot to your account here."
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(14).font
                }
            }
            Item { width: 1; height: 2 }
            SettingsButton {
                objectName: "nudgeConnect"
                expand: true
                kind: SettingsButtonKind.Filled
                icon: "link"
                label: "Connect Telegram"
                action: function () { sheet.answer = "connect"; sheet.close() }
            }
            SettingsButton {
                objectName: "nudgeCarryOn"
                expand: true
                kind: SettingsButtonKind.Plain
                label: "Continue to Telegram"
                action: function () { sheet.answer = "carryOn"; sheet.close() }
            }
        }
    }
}
