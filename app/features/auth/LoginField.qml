import QtQuick
import Quorvane

// An input row of the login screen: icon, text input and an optional
// trailing control, in a rounded box.
Rectangle {
    id: field
    property alias text: input.text
    property alias input: input
    property string hint: ""
    property var icon: []
    property bool obscure: false
    property bool submits: false
    property Item nextField: null
    default property alias trailing: trailingBox.data
    signal submitted()

    height: 52
    radius: 14
    color: AppColors.surface
    border.width: 1
    border.color: AppColors.outline
    opacity: enabled ? 1 : 0.6

    AppIcon {
        id: mark
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        icon: field.icon
        size: 18
        strokeWidth: 1.8
        color: AppColors.muted
    }

    TextInput {
        id: input
        anchors.left: mark.right
        anchors.leftMargin: 12
        anchors.right: trailingBox.left
        anchors.rightMargin: trailingBox.width > 0 ? 8 : 0
        anchors.verticalCenter: parent.verticalCenter
        enabled: field.enabled
        clip: true
        selectByMouse: true
        color: AppColors.text
        cursorDelegate: Rectangle { width: 2; color: AppColors.accent; visible: input.cursorVisible }
        selectionColor: AppColors.alpha(AppColors.accent, 0.35)
        font: AppTypography.proseStyle(AppColors.muted, 15).font
        echoMode: field.obscure ? TextInput.Password : TextInput.Normal
        passwordCharacter: "•"
        inputMethodHints: field.obscure ? (Qt.ImhHiddenText | Qt.ImhNoPredictiveText | Qt.ImhSensitiveData) : Qt.ImhNone
        onAccepted: {
            if (field.submits)
                field.submitted()
            else if (field.nextField)
                field.nextField.forceActiveFocus()
        }
        Keys.onTabPressed: event => {
            if (field.nextField) field.nextField.forceActiveFocus()
            else event.accepted = false
        }

        Text {
            anchors.fill: parent
            verticalAlignment: Text.AlignVCenter
            visible: input.text.length === 0
            text: field.hint
            color: AppColors.alpha(AppColors.muted, 0.6)
            font: input.font
            elide: Text.ElideRight
        }
    }

    Item {
        id: trailingBox
        anchors.right: parent.right
        anchors.rightMargin: 16
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
