import QtQuick
import QtQuick.Controls
import Quorvane

// "New poll": the question, 2 to 6 numbered options (a cross removes one
// while there are more than 2), "Add option" below 6, and "Post poll",
// allowed while the state's poll is valid. Posting answers true; the opener
// reads the poll from the state.
CircleSheetFrame {
    id: sheet
    objectName: "pollComposerPopup"
    property var sheetState: null
    title: "New poll"

    onOpened: question.input.forceActiveFocus()

    Flickable {
        id: scroller
        objectName: "pollComposer"
        width: parent.width
        height: Math.min(form.height, sheet.contentMaxHeight)
        contentHeight: form.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: form
            x: 20
            width: parent.width - 40
            spacing: 10
            topPadding: 4
            bottomPadding: 20

            CircleSheetField {
                id: question
                objectName: "pollQuestion"
                width: parent.width
                hint: "Ask something…"
                onEdited: function (text) { sheet.sheetState.question = text }
            }

            Repeater {
                objectName: "pollOptions"
                model: sheet.sheetState ? sheet.sheetState.optionCount : 0
                delegate: Item {
                    id: optionRow
                    objectName: "pollOption" + (index + 1)
                    readonly property bool removable: sheet.sheetState.canRemove
                    width: form.width
                    height: 46
                    CircleSheetField {
                        objectName: "pollOptionField"
                        width: parent.width - (optionRow.removable ? 46 : 0)
                        hint: "Option " + (index + 1)
                        Component.onCompleted: text = sheet.sheetState.options[index]
                        onEdited: function (text) { sheet.sheetState.setOption(index, text) }
                    }
                    Tactile {
                        objectName: "pollRemoveOption"
                        visible: optionRow.removable
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: 40
                        height: 40
                        tap: function () { sheet.sheetState.removeOption(index) }
                        Accessible.role: Accessible.Button
                        Accessible.name: "Remove option " + (index + 1)
                        AppIcon { anchors.centerIn: parent; icon: "close"; size: 16; strokeWidth: 2; color: AppColors.muted }
                    }
                }
            }

            Tactile {
                objectName: "pollAddOption"
                visible: sheet.sheetState && sheet.sheetState.canAdd
                width: addRow.implicitWidth + 8
                height: 40
                tap: function () { sheet.sheetState.addOption() }
                Accessible.role: Accessible.Button
                Accessible.name: "Add option"
                Row {
                    id: addRow
                    x: 4
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    AppIcon { anchors.verticalCenter: parent.verticalCenter; icon: "plus"; size: 18; strokeWidth: 2; color: AppColors.accent }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Add option"
                        textFormat: Text.PlainText
                        color: AppColors.accent
                        font: AppTypography.bodyStyle(14, {weight: 600}).font
                    }
                }
            }

            CircleSheetButton {
                objectName: "pollPost"
                width: parent.width
                label: "Post poll"
                allowed: sheet.sheetState && sheet.sheetState.valid
                action: function () { sheet.answer = true; sheet.close() }
            }
        }
    }
}
