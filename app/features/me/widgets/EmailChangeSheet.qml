import QtQuick
import Quorvane

// The e-mail change sheet: a code to the current address (asked for as the
// sheet opens), the new address, a code to the new address.
ContentBottomSheet {
    id: sheet
    objectName: "emailChangeSheet"
    property string currentEmail: ""
    // The Settings tab, told of the new address.
    property var tab: null
    readonly property EmailChangeSheetState sheetState: sheetModel

    barrierOpacity: 0.55

    EmailChangeSheetState {
        id: sheetModel
        currentEmail: sheet.currentEmail
        onEmailChanged: function(email) { if (sheet.tab) sheet.tab.setEmailOverride(email) }
        onDone: sheet.close()
    }
    // The popup does not take the keyboard as it opens: the first step's
    // field, made before that, asks for it again.
    onOpened: {
        sheetModel.start()
        if (fieldHolder.item)
            fieldHolder.item.input.forceActiveFocus()
    }

    Column {
        objectName: "emailChangeBody"
        property var sheetState: sheetModel
        x: 24
        width: parent.width - 48
        spacing: 10
        bottomPadding: 24 + (Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0)

        Text {
            objectName: "emailHeading"
            width: parent.width
            text: sheetModel.heading
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.headStyle(20).font
        }
        Text {
            objectName: "emailLine"
            width: parent.width
            text: sheetModel.line
            textFormat: Text.PlainText
            color: sheetModel.startFailed ? AppColors.danger : AppColors.muted
            font: AppTypography.bodyStyle(13).font
            wrapMode: Text.Wrap
        }
        Item { visible: !sheetModel.startFailed; width: 1; height: 6 }
        Loader {
            id: fieldHolder
            objectName: "emailFieldHolder"
            active: !sheetModel.startFailed
            visible: active
            width: parent.width
            // Made afresh for every step.
            sourceComponent: sheetModel.step === EmailChangeSheetState.NewEmail ? addressField : codeField
        }
        Item { visible: !sheetModel.startFailed; width: 1; height: 6 }
        SettingsButton {
            objectName: "emailSubmit"
            visible: !sheetModel.startFailed
            label: sheetModel.buttonLabel
            kind: SettingsButtonKind.Filled
            expand: true
            busy: sheetModel.busy
            action: function() { sheetModel.submit() }
        }
    }

    Component {
        id: codeField
        SettingsField {
            objectName: "emailCode"
            hint: "6-digit code"
            inputKind: "number"
            autofocus: true
            text: sheetModel.code
            submitted: function() { sheetModel.submit() }
            onTextChanged: sheetModel.code = text
        }
    }
    Component {
        id: addressField
        SettingsField {
            objectName: "emailNew"
            hint: "name@example.com"
            inputKind: "email"
            autofocus: true
            text: sheetModel.newEmail
            submitted: function() { sheetModel.submit() }
            onTextChanged: sheetModel.newEmail = text
        }
    }
}
