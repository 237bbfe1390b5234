import QtQuick
import QtQuick.Controls
import Quorvane

// The bottom of a chat: the message field (plain text, 1 to 2 lines, then
// it scrolls; Enter sends and Shift+Enter breaks the line) and send. While a
// send is on its way send ignores taps and its circle spins; the field still
// takes typing.
Column {
    id: root
    objectName: "circleChatComposer"
    property var chatState
    readonly property alias field: field
    property real sidePadding: 12

    spacing: 0

    Item {
        width: root.width
        height: Math.max(44, fieldBox.height) + 16

        Rectangle {
            id: fieldBox
            objectName: "composerFieldBox"
            x: root.sidePadding
            anchors.verticalCenter: parent.verticalCenter
            width: send.x - 8 - x
            readonly property real lineHeight: Math.ceil(field.font.pixelSize * 1.45)
            height: Math.max(44, Math.min(2 * lineHeight, field.implicitHeight) + 12)
            radius: 22
            color: AppColors.surface
            border.width: 1
            border.color: AppColors.outline

            ScrollView {
                id: scroll
                x: 14
                width: parent.width - 28
                height: Math.min(2 * fieldBox.lineHeight, field.implicitHeight)
                y: (fieldBox.height - height) / 2
                TextArea {
                    id: field
                    objectName: "composerField"
                    placeholderText: root.chatState ? root.chatState.composerHint : "Message"
                    placeholderTextColor: AppColors.muted
                    color: AppColors.text
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font: AppTypography.proseStyle(AppColors.text, 15).font
                    background: null
                    padding: 0
                    onTextChanged: if (root.chatState && text !== root.chatState.composerText) root.chatState.composerText = text
                    Keys.onReturnPressed: function (event) {
                        if (event.modifiers & Qt.ShiftModifier) {
                            event.accepted = false
                            return
                        }
                        if (root.chatState) root.chatState.send()
                    }
                    Keys.onEnterPressed: function (event) {
                        if (event.modifiers & Qt.ShiftModifier) {
                            event.accepted = false
                            return
                        }
                        if (root.chatState) root.chatState.send()
                    }
                }
            }
        }

        Tactile {
            id: send
            objectName: "composerSend"
            x: root.width - root.sidePadding - width
            anchors.verticalCenter: parent.verticalCenter
            width: 44
            height: 44
            tap: root.chatState && !root.chatState.sending ? function () { root.chatState.send() } : null
            Accessible.role: Accessible.Button
            Accessible.name: root.chatState ? root.chatState.sendLabel : "Send"
            Rectangle {
                width: 44
                height: 44
                radius: 22
                color: AppColors.accent
                AppIcon {
                    objectName: "composerSendIcon"
                    visible: !(root.chatState && root.chatState.sending)
                    anchors.centerIn: parent
                    icon: root.chatState && root.chatState.composerMode === "edit" ? "check" : "paper-plane"
                    size: 20
                    strokeWidth: 2
                    color: AppColors.background
                }
                BusySpinner {
                    objectName: "composerSpinner"
                    visible: root.chatState ? root.chatState.sending : false
                    anchors.centerIn: parent
                    size: 18
                    color: AppColors.background
                }
            }
        }
    }

    Connections {
        target: root.chatState
        function onComposerReplaced(text, caret) {
            field.text = text
            field.cursorPosition = Math.max(0, Math.min(caret, field.length))
        }
        function onFocusComposer() { field.forceActiveFocus() }
    }
}
