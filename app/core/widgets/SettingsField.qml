import QtQuick
import Quorvane

// A single-line text input of the settings kit: rounded outline (accent while
// focused), hint in muted text. `inputKind` is "text" (default), "email" or
// "number"; `secret` obscures the text and keeps it from input-method
// prediction. Return calls `submitted` with the text.
Rectangle {
    id: field

    property alias text: input.text
    property alias input: input
    property string hint: ""
    property string inputKind: "text"
    property bool secret: false
    property bool autofocus: false
    property var submitted: null

    width: parent ? parent.width : implicitWidth
    implicitWidth: 280
    implicitHeight: 44
    height: implicitHeight
    radius: height / 2
    color: AppColors.background
    border.width: 1
    border.color: input.activeFocus ? AppColors.accent : AppColors.outline

    TextInput {
        id: input
        objectName: "settingsFieldInput"
        x: 18
        width: field.width - 36
        anchors.verticalCenter: parent.verticalCenter
        color: AppColors.text
        selectionColor: AppColors.alpha(AppColors.accent, 0.4)
        cursorDelegate: Rectangle {
            width: 2
            color: AppColors.accent
            visible: input.cursorVisible
        }
        font: AppTypography.bodyStyle(14).font
        clip: true
        echoMode: field.secret ? TextInput.Password : TextInput.Normal
        inputMethodHints: field.secret ? (Qt.ImhSensitiveData | Qt.ImhNoPredictiveText | Qt.ImhHiddenText)
                        : field.inputKind === "email" ? Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                        : field.inputKind === "number" ? Qt.ImhDigitsOnly : Qt.ImhNone
        focus: field.autofocus
        Component.onCompleted: if (field.autofocus) forceActiveFocus()
        onAccepted: if (field.submitted) field.submitted(input.text)

        Text {
            objectName: "settingsFieldHint"
            anchors.verticalCenter: parent.verticalCenter
            visible: input.text.length === 0 && input.preeditText.length === 0
            text: field.hint
            textFormat: Text.PlainText
            color: AppColors.muted
            font: input.font
        }
    }
    MouseArea {
        anchors.fill: parent
        cursorShape: Qt.IBeamCursor
        onPressed: function(mouse) { input.forceActiveFocus(); mouse.accepted = false }
    }
}
