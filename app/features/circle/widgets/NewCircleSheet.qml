import QtQuick
import QtQuick.Controls
import Quorvane

// "New circle": the name (Enter creates), the error under it after a failed
// create, and "Create" with a spinner while the request runs. Closes by
// itself once the circle is made.
CircleSheetFrame {
    id: sheet
    objectName: "newCirclePopup"
    property var sheetState: null
    title: "New circle"

    Connections {
        target: sheet.sheetState
        function onDone() { sheet.answer = true; sheet.close() }
    }
    onOpened: nameField.input.forceActiveFocus()

    Column {
        objectName: "newCircleSheet"
        x: 20
        width: parent.width - 40
        spacing: 10
        topPadding: 4
        bottomPadding: 20

        CircleSheetField {
            id: nameField
            objectName: "newCircleName"
            width: parent.width
            hint: "Name it \u2014 \"Movie night\", \"The gang\"\u2026"
            onEdited: function (text) { sheet.sheetState.name = text }
            onAccepted: sheet.sheetState.create()
        }
        Text {
            objectName: "newCircleError"
            width: parent.width
            visible: sheet.sheetState && sheet.sheetState.error.length > 0
            text: sheet.sheetState ? sheet.sheetState.error : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            color: AppColors.danger
            font: AppTypography.bodyStyle(13).font
        }
        CircleSheetButton {
            objectName: "newCircleCreate"
            width: parent.width
            label: "Create"
            allowed: sheet.sheetState && sheet.sheetState.canSave
            busy: sheet.sheetState && sheet.sheetState.creating
            action: function () { sheet.sheetState.create() }
        }
    }
}
