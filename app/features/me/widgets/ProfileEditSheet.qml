import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvane

// The profile edit sheet: portrait, name, username with its availability
// line, gender, and Cancel / Save. It closes itself after Save.
ContentBottomSheet {
    id: sheet
    objectName: "profileEditSheetPopup"
    property ProfileEditSheetState sheetState: null
    maxFraction: 0.92

    Connections {
        target: sheet.sheetState
        function onDone() { sheet.answer = true; sheet.close() }
    }

    component FieldLabel: Text {
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.bodyStyle(11, {weight: 700, letterSpacing: 0.9}).font
    }

    component GenderChip: Tactile {
        id: chip
        property string label: ""
        readonly property bool selected: sheet.sheetState && sheet.sheetState.gender === label
        width: chipText.implicitWidth + 36
        height: 38
        pressedScale: 0.96
        tap: function () { sheet.sheetState.tapGender(chip.label) }
        Accessible.role: Accessible.Button
        Accessible.name: label
        Rectangle {
            width: chip.width
            height: chip.height
            radius: height / 2
            color: chip.selected ? AppColors.text : AppColors.background
            border.width: chip.selected ? 0 : 1
            border.color: AppColors.outline
            Text {
                id: chipText
                anchors.centerIn: parent
                text: chip.label
                textFormat: Text.PlainText
                color: chip.selected ? AppColors.background : AppColors.text
                font: AppTypography.bodyStyle(13.5, {weight: 600}).font
            }
        }
    }

    Flickable {
        objectName: "profileEditSheet"
        readonly property var sheetState: sheet.sheetState
        width: parent.width
        height: Math.min(form.height, sheet.bodyMaxHeight)
        contentHeight: form.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: form
            x: 24
            width: parent.width - 48
            spacing: 8
            bottomPadding: 24 + (Qt.inputMethod.visible ? Qt.inputMethod.keyboardRectangle.height : 0)

            Text {
                objectName: "profileEditTitle"
                text: "Edit profile"
                textFormat: Text.PlainText
                color: AppColors.text
                font: AppTypography.headStyle(20, {weight: 700}).font
            }
            Item { width: 1; height: 6 }

            // The portrait: a 92-pixel rounded square in a warm frame, with
            // a camera badge; a tap picks a new picture.
            Tactile {
                id: portrait
                objectName: "profileEditPortrait"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 100; height: 100
                pressedScale: 0.96
                // While uploading the state ignores the tap (the handler is
                // never swapped out under a press it is handling).
                tap: function () { if (sheet.sheetState) sheet.sheetState.pickImage() }
                Accessible.role: Accessible.Button
                Accessible.name: "Change portrait"
                // The frame: a diagonal gradient from light amber (top left)
                // to dark brown (bottom right), cut to the rounded square.
                Rectangle {
                    id: frameMask
                    width: 100; height: 100; radius: 28
                    visible: false
                }
                LinearGradient {
                    width: 100; height: 100
                    source: frameMask
                    start: Qt.point(0, 0)
                    end: Qt.point(100, 100)
                    gradient: Gradient {
                        GradientStop { position: 0; color: "#F6C97A" }
                        GradientStop { position: 1; color: "#5A3414" }
                    }
                }
                Item {
                    width: 100; height: 100
                    Rectangle {
                        id: square
                        anchors.centerIn: parent
                        width: 92; height: 92; radius: 24
                        color: AppColors.placeholder
                        clip: true
                        readonly property string source: sheet.sheetState ? sheet.sheetState.imageSource : ""
                        RoundedPicture {
                            id: picture
                            objectName: "profileEditPicture"
                            anchors.fill: parent
                            // It sits on the ring's gradient, so no flat colour can
                            // paint its corners away: a mask cuts them instead.
                            radius: 0
                            visible: square.source.length > 0 && !(sheet.sheetState && sheet.sheetState.uploading)
                            layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
                                           && GraphicsInfo.api !== GraphicsInfo.Unknown
                            layer.effect: OpacityMask {
                                maskSource: Rectangle { width: picture.width; height: picture.height; radius: 24 }
                            }
                            source: visible ? CdnImages.source(square.source, 240) : ""
                            decodeWidth: 240
                        }
                        Text {
                            objectName: "profileEditLetter"
                            anchors.centerIn: parent
                            visible: square.source.length === 0 && !(sheet.sheetState && sheet.sheetState.uploading)
                            text: sheet.sheetState ? sheet.sheetState.letter : "?"
                            textFormat: Text.PlainText
                            color: AppColors.muted
                            font: AppTypography.headStyle(34, {weight: 600}).font
                        }
                        BusySpinner {
                            objectName: "profileEditSpinner"
                            anchors.centerIn: parent
                            visible: sheet.sheetState && sheet.sheetState.uploading
                            running: visible
                            size: 22
                            color: AppColors.muted
                        }
                    }
                }
                Rectangle {
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    anchors.margins: -4
                    width: 32; height: 32; radius: 16
                    color: AppColors.raised
                    border.width: 2
                    border.color: AppColors.surface
                    AppIcon {
                        anchors.centerIn: parent
                        size: 16; strokeWidth: 1.8; color: AppColors.text
                        icon: [["path", {d: "M4 8h3l2-3h6l2 3h3v11H4z", stroke: "currentColor", strokeLinejoin: "round"}],
                               ["circle", {cx: 12, cy: 13, r: 3.5, stroke: "currentColor"}]]
                    }
                }
            }
            Item { width: 1; height: 6 }

            FieldLabel { text: "NAME" }
            SettingsField {
                id: nameField
                objectName: "profileEditName"
                hint: "Your name"
                text: sheet.sheetState ? sheet.sheetState.name : ""
                Connections {
                    target: nameField.input
                    function onTextEdited() { sheet.sheetState.name = nameField.text }
                }
            }
            Item { width: 1; height: 4 }
            FieldLabel { text: "USERNAME" }
            SettingsField {
                id: usernameField
                objectName: "profileEditUsername"
                hint: "username"
                Component.onCompleted: text = sheet.sheetState ? sheet.sheetState.username : ""
                Connections {
                    target: usernameField.input
                    function onTextEdited() { sheet.sheetState.usernameEdited(usernameField.text) }
                    function onCursorPositionChanged() {
                        if (usernameField.input.activeFocus)
                            sheet.sheetState.usernameEdited(usernameField.text)
                    }
                }
            }
            Text {
                objectName: "profileEditStatus"
                visible: text.length > 0
                x: 6
                width: parent.width - 12
                text: sheet.sheetState ? sheet.sheetState.status : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: !sheet.sheetState ? AppColors.muted
                     : sheet.sheetState.statusKind === "free" ? "#4ADE80"
                     : sheet.sheetState.statusKind === "taken" ? AppColors.danger : AppColors.muted
                font: AppTypography.bodyStyle(12.5, {weight: 500}).font
            }
            Item { width: 1; height: 4 }
            FieldLabel { text: "GENDER" }
            Row {
                spacing: 10
                GenderChip { objectName: "genderMale"; label: "Male" }
                GenderChip { objectName: "genderFemale"; label: "Female" }
            }
            Item { width: 1; height: 12 }
            Row {
                width: parent.width
                spacing: 12
                SettingsButton {
                    objectName: "profileEditCancel"
                    width: (parent.width - 12) / 2
                    expand: true
                    label: "Cancel"
                    kind: SettingsButtonKind.Plain
                    action: sheet.sheetState && !sheet.sheetState.saving ? function () { sheet.sheetState.cancel() } : null
                }
                SettingsButton {
                    objectName: "profileEditSave"
                    width: (parent.width - 12) / 2
                    expand: true
                    label: "Save"
                    kind: SettingsButtonKind.Filled
                    busy: sheet.sheetState ? sheet.sheetState.saving : false
                    action: sheet.sheetState && !sheet.sheetState.uploading ? function () { sheet.sheetState.save() } : null
                }
            }
        }
    }
}
