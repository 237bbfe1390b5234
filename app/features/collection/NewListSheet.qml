import QtQuick
import QtQuick.Controls
import Quorvane

// Names a new list or edits one: name, description and visibility. The sheet
// saves itself and closes after a successful save.
ContentBottomSheet {
    id: sheet
    objectName: "newListSheetPopup"
    property var sheetState: null
    maxFraction: 0.9

    Connections {
        target: sheet.sheetState
        function onDone() { sheet.answer = true; sheet.close() }
    }
    onOpened: nameField.forceActiveFocus()

    component FieldLabel: Text {
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.bodyStyle(11, {weight: 600, letterSpacing: 0.8}).font
    }

    Flickable {
        objectName: "newListSheet"
        readonly property var sheetState: sheet.sheetState
        width: parent.width
        height: Math.min(form.height, sheet.bodyMaxHeight)
        contentHeight: form.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: form
            x: 20
            width: parent.width - 40
            spacing: 0
            bottomPadding: 20

            Item {
                width: parent.width
                height: 44
                Text {
                    objectName: "newListTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: sheet.sheetState ? sheet.sheetState.title : ""
                    textFormat: Text.PlainText
                    color: AppColors.text
                    font: AppTypography.headStyle(19, {weight: 700, letterSpacing: -0.3}).font
                }
                Tactile {
                    objectName: "newListClose"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40; height: 40
                    tap: function () { sheet.close() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Close"
                    AppIcon { anchors.centerIn: parent; icon: "close"; size: 18; strokeWidth: 2; color: AppColors.muted }
                }
            }
            Item { width: 1; height: 12 }
            FieldLabel { text: "NAME" }
            Item { width: 1; height: 8 }
            Rectangle {
                width: parent.width
                height: Math.max(44, nameField.implicitHeight + 24)
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: AppColors.outline
                TextField {
                    id: nameField
                    objectName: "newListName"
                    x: 14
                    width: parent.width - 28
                    anchors.verticalCenter: parent.verticalCenter
                    background: null
                    padding: 0
                    text: sheet.sheetState ? sheet.sheetState.name : ""
                    placeholderText: "e.g. Cozy winter rewatches"
                    placeholderTextColor: AppColors.muted
                    color: AppColors.text
                    font: AppTypography.bodyStyle(14).font
                    onTextEdited: sheet.sheetState.name = text
                    onAccepted: sheet.sheetState.create()
                }
            }
            Item { width: 1; height: 16 }
            FieldLabel { text: "DESCRIPTION" }
            Item { width: 1; height: 8 }
            Rectangle {
                width: parent.width
                height: Math.max(44, descriptionField.implicitHeight + 24)
                radius: 10
                color: "transparent"
                border.width: 1
                border.color: AppColors.outline
                TextArea {
                    id: descriptionField
                    objectName: "newListDescription"
                    x: 14
                    width: parent.width - 28
                    anchors.verticalCenter: parent.verticalCenter
                    background: null
                    padding: 0
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    text: sheet.sheetState ? sheet.sheetState.description : ""
                    placeholderText: "What belongs in this list? (optional)"
                    placeholderTextColor: AppColors.muted
                    color: AppColors.text
                    font: AppTypography.bodyStyle(14).font
                    // Up to three lines show; more scroll inside the field.
                    implicitHeight: Math.min(contentHeight, 3 * font.pixelSize * 1.4)
                    clip: true
                    onTextChanged: if (sheet.sheetState) sheet.sheetState.description = text
                }
            }
            Item { width: 1; height: 16 }
            FieldLabel { text: "VISIBILITY" }
            Item { width: 1; height: 8 }
            Row {
                width: parent.width
                spacing: 8
                Repeater {
                    model: [{value: "private", label: "Private", icon: "lock"},
                            {value: "public", label: "Public", icon: "globe"}]
                    Tactile {
                        id: option
                        required property var modelData
                        readonly property bool selected: !!sheet.sheetState && sheet.sheetState.visibility === modelData.value
                        objectName: "visibility_" + modelData.value
                        width: (parent.width - 8) / 2
                        height: 44
                        pressedScale: 0.97
                        tap: function () { sheet.sheetState.visibility = modelData.value }
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.label
                        Accessible.checked: selected
                        Rectangle {
                            anchors.fill: parent
                            radius: 22
                            objectName: "visibilityFill"
                            color: option.selected ? AppColors.text : "transparent"
                            border.width: 1
                            border.color: option.selected ? AppColors.text : AppColors.outline
                            Behavior on color { ColorAnimation { duration: 160 } }
                        }
                        Row {
                            anchors.centerIn: parent
                            spacing: 8
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 15; strokeWidth: 1.9
                                color: option.selected ? AppColors.background : AppColors.muted
                                icon: modelData.icon === "lock" ? "lock"
                                      : [["circle", {cx: 12, cy: 12, r: 9, stroke: "currentColor"}],
                                         ["path", {d: "M3 12h18M12 3c3 3.5 3 14.5 0 18M12 3c-3 3.5-3 14.5 0 18", stroke: "currentColor"}]]
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: modelData.label
                                textFormat: Text.PlainText
                                color: option.selected ? AppColors.background : AppColors.muted
                                font: AppTypography.bodyStyle(14, {weight: 600}).font
                            }
                        }
                    }
                }
            }
            Item { width: 1; height: 10 }
            Text {
                objectName: "newListHelp"
                text: sheet.sheetState ? sheet.sheetState.helpText : ""
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(12).font
            }
            Item { width: 1; height: errorText.visible ? 12 : 0 }
            Text {
                id: errorText
                objectName: "newListError"
                visible: text.length > 0
                width: parent.width
                wrapMode: Text.Wrap
                text: sheet.sheetState ? sheet.sheetState.error : ""
                textFormat: Text.PlainText
                color: AppColors.danger
                font: AppTypography.bodyStyle(12.5).font
            }
            Item { width: 1; height: 20 }
            Row {
                anchors.right: parent.right
                spacing: 16
                Tactile {
                    objectName: "newListCancel"
                    anchors.verticalCenter: parent.verticalCenter
                    width: cancelText.implicitWidth + 8
                    height: 40
                    tap: sheet.sheetState && !sheet.sheetState.saving ? function () { sheet.close() } : null
                    Accessible.role: Accessible.Button
                    Accessible.name: "Cancel"
                    Text {
                        id: cancelText
                        anchors.centerIn: parent
                        text: "Cancel"
                        color: AppColors.text
                        font: AppTypography.bodyStyle(14, {weight: 600}).font
                    }
                }
                Tactile {
                    id: primary
                    objectName: "newListSave"
                    readonly property bool enabledNow: sheet.sheetState && sheet.sheetState.canSave
                    width: primaryText.implicitWidth + 36
                    height: 40
                    tap: enabledNow ? function () { sheet.sheetState.create() } : null
                    Accessible.role: Accessible.Button
                    Accessible.name: primaryText.text
                    Rectangle {
                        anchors.fill: parent
                        radius: 20
                        color: primary.enabledNow ? AppColors.text
                                                  : Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.25)
                        Behavior on color { ColorAnimation { duration: 160 } }
                    }
                    Text {
                        id: primaryText
                        anchors.centerIn: parent
                        visible: !(sheet.sheetState && sheet.sheetState.saving)
                        opacity: primary.enabledNow ? 1 : 0.7
                        text: sheet.sheetState ? sheet.sheetState.saveLabel : ""
                        color: AppColors.background
                        font: AppTypography.bodyStyle(14, {weight: 700}).font
                    }
                    BusySpinner {
                        objectName: "newListSpinner"
                        anchors.centerIn: parent
                        visible: sheet.sheetState && sheet.sheetState.saving
                        size: 16; strokeWidth: 2
                        color: AppColors.background
                    }
                }
            }
        }
    }
}
