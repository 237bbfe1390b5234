import QtQuick
import QtQuick.Controls
import Quorvane

// "Create a password": two obscured fields kept from autofill and prediction,
// an error line, "Cancel" and "Set password". The fields are emptied whenever
// the dialog closes.
Popup {
    id: dialog
    objectName: "passwordDialog"
    property SignInMethodsCardState cardState: null

    parent: Overlay.overlay
    modal: true
    dim: true
    readonly property bool asking: cardState ? cardState.asking : false
    onAskingChanged: asking ? open() : close()
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(420, (parent ? parent.width : 480) - 48)
    x: ((parent ? parent.width : width) - width) / 2
    y: ((parent ? parent.height : height) - height) / 2
    padding: 24
    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }
    background: Rectangle {
        radius: 20
        color: AppColors.raised
        border.width: 1
        border.color: AppColors.alpha(AppColors.outline, 0.7)
    }

    onOpened: first.input.forceActiveFocus()
    onClosed: {
        first.text = ""
        second.text = ""
        if (cardState && cardState.asking)
            cardState.cancelPassword()
    }

    function submit() {
        dialog.cardState.submitPassword(first.text, second.text)
    }

    contentItem: Column {
        objectName: "passwordDialogBody"
        spacing: 12
        // Escape belongs to the dialog while it is open, not to the window's
        // own Escape action behind it.
        Keys.onShortcutOverride: (event) => { if (event.key === Qt.Key_Escape) event.accepted = true }
        Keys.onEscapePressed: dialog.close()
        Text {
            objectName: "passwordDialogTitle"
            width: parent.width
            text: "Create a password"
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.headStyle(18).font
        }
        SettingsField {
            id: first
            objectName: "newPassword"
            width: parent.width
            hint: "At least 8 characters"
            secret: true
            submitted: function() { second.input.forceActiveFocus() }
        }
        SettingsField {
            id: second
            objectName: "repeatPassword"
            width: parent.width
            hint: "Same password again"
            secret: true
            submitted: function() { dialog.submit() }
        }
        Text {
            objectName: "passwordError"
            visible: text.length > 0
            width: parent.width
            text: dialog.cardState ? dialog.cardState.passwordError : ""
            textFormat: Text.PlainText
            color: AppColors.danger
            font: AppTypography.bodyStyle(13).font
            wrapMode: Text.Wrap
        }
        Row {
            anchors.right: parent.right
            spacing: 10
            topPadding: 4
            SettingsButton {
                objectName: "passwordCancel"
                label: "Cancel"
                kind: SettingsButtonKind.Plain
                action: function() { dialog.close() }
            }
            SettingsButton {
                objectName: "passwordSubmit"
                label: "Set password"
                kind: SettingsButtonKind.Filled
                action: function() { dialog.submit() }
            }
        }
    }
}
