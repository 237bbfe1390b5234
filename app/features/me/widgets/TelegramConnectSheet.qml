import QtQuick
import Quorvane

// The connect sheet of the download picker's Telegram nudge: a title, a close
// control and a Telegram card of its own.
ContentBottomSheet {
    id: sheet
    objectName: "telegramConnectSheet"
    maxFraction: 0.9

    Flickable {
        objectName: "telegramConnectBody"
        width: parent.width
        height: Math.min(column.implicitHeight, sheet.bodyMaxHeight)
        contentHeight: column.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column
            x: 24
            width: parent.width - 48
            spacing: 16
            bottomPadding: 24 + (Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0)

            Item {
                width: parent.width
                height: 32
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 44
                    text: "Connect Telegram"
                    textFormat: Text.PlainText
                    color: AppColors.text
                    font: AppTypography.headStyle(20).font
                }
                Tactile {
                    objectName: "telegramSheetClose"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 32
                    height: 32
                    tap: function() { sheet.close() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Close"
                    AppIcon { anchors.centerIn: parent; icon: "close"; size: 18; color: AppColors.muted }
                }
            }
            TelegramCard { width: column.width }
        }
    }
}
