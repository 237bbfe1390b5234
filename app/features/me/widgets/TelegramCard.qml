import QtQuick
import Quorvane

// The link to the service's Telegram bot. Nothing at all while loading,
// without a status, or when linking is not offered.
Item {
    id: root
    objectName: "telegramCard"
    readonly property TelegramCardState cardState: telegramModel

    width: parent ? parent.width : 600
    height: telegramModel.shown ? card.implicitHeight : 0
    implicitHeight: height

    TelegramCardState { id: telegramModel }
    Component.onCompleted: telegramModel.start()

    SettingsCard {
        id: card
        visible: telegramModel.shown
        width: root.width
        title: "Telegram"
        subtitle: telegramModel.linked ? "Your bot downloads show up here."
                               : "Link your Telegram to track your bot downloads here."
        leading: Component { TelegramMark { width: 19; height: 19 } }

        Column {
            width: parent.width
            spacing: 12

            Column {
                objectName: "telegramUnlinked"
                visible: !telegramModel.linked
                width: parent.width
                spacing: 10
                Text {
                    text: "Your Telegram username"
                    textFormat: Text.PlainText
                    color: AppColors.text
                    font: AppTypography.bodyStyle(13).font
                }
                SettingsField {
                    id: handleField
                    objectName: "telegramHandle"
                    width: parent.width
                    hint: telegramModel.fieldHint
                    text: telegramModel.handle
                    submitted: function() { telegramModel.bind() }
                    Connections {
                        target: handleField.input
                        function onTextChanged() { telegramModel.handle = handleField.text }
                    }
                }
                SettingsButton {
                    objectName: "telegramContinue"
                    visible: !telegramModel.awaitingBot
                    label: "Continue"
                    icon: "link"
                    kind: SettingsButtonKind.Filled
                    busy: telegramModel.busy
                    action: function() { telegramModel.bind() }
                }
                SettingsNote {
                    objectName: "telegramClaimNote"
                    visible: telegramModel.awaitingBot
                    text: "Claimed as " + telegramModel.claimedName + ". Open Telegram and start the bot, then check again."
                }
                Row {
                    visible: telegramModel.awaitingBot
                    spacing: 10
                    SettingsButton {
                        objectName: "telegramOpen"
                        label: "Open Telegram"
                        icon: "link"
                        kind: SettingsButtonKind.Filled
                        action: function() { telegramModel.openTelegram() }
                    }
                    SettingsButton {
                        objectName: "telegramRecheck"
                        label: "I've done it"
                        kind: SettingsButtonKind.Plain
                        busy: telegramModel.busy
                        action: function() { telegramModel.recheck() }
                    }
                }
            }

            Item {
                objectName: "telegramLinked"
                visible: telegramModel.linked
                width: parent.width
                height: unlink.height
                Text {
                    objectName: "telegramLinkedName"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - unlink.width - 12
                    text: telegramModel.linkedName
                    textFormat: Text.PlainText
                    color: AppColors.text
                    font: AppTypography.headStyle(15, {weight: 700}).font
                    elide: Text.ElideRight
                }
                SettingsButton {
                    id: unlink
                    objectName: "telegramUnlink"
                    anchors.right: parent.right
                    label: "Unlink"
                    kind: SettingsButtonKind.Danger
                    busy: telegramModel.busy
                    action: function() { telegramModel.unlink() }
                }
            }
        }
    }
}
