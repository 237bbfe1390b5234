import QtQuick
import QtQuick.Controls
import Quorvane

// The sheet that links the account to the service's Telegram bot: for now one
// button that opens the bot's link in the browser.
ContentBottomSheet {
    id: sheet
    objectName: "telegramLinkSheet"

    Column {
        x: 24
        width: parent.width - 48
        spacing: 14
        Text {
            width: parent.width
            text: "Connect Telegram"
            color: AppColors.text
            font: AppTypography.headStyle(20).font
        }
        Text {
            width: parent.width
            wrapMode: Text.WordWrap
            text: TelegramConnect.linked ? "This account is linked to Telegram."
                                         : "Open the bot in Telegram and press Start to link this account."
            color: AppColors.muted
            font: AppTypography.bodyStyle(14).font
        }
        Button {
            objectName: "telegramLinkOpen"
            text: "Open Telegram"
            enabled: TelegramConnect.deepLink.length > 0
            onClicked: {
                TelegramConnect.openDeepLink()
                sheet.close()
            }
        }
        Item { width: 1; height: 10 }
    }
}
