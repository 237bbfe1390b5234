import QtQuick
import QtQuick.Controls
import Quorvane

// The bottom of a chat: the reply or edit strip while one is set, then
// attach, the message field (plain text, 1 to 2 lines, then it scrolls;
// Enter sends and Shift+Enter breaks the line), emoji and send. While a send
// is on its way attach, emoji and send ignore taps and the send circle
// spins; the field still takes typing.
Column {
    id: root
    objectName: "circleChatComposer"
    property var chatState
    readonly property alias field: field
    property real sidePadding: 12

    spacing: 0

    ComposerModeStrip {
        objectName: "chatModeStrip"
        visible: root.chatState ? root.chatState.composerMode !== "" : false
        x: root.sidePadding
        width: root.width - 2 * root.sidePadding
        height: visible ? implicitHeight : 0
        editing: root.chatState ? root.chatState.composerMode === "edit" : false
        author: root.chatState ? root.chatState.modeAuthor : ""
        excerpt: root.chatState ? root.chatState.modeExcerpt : ""
        onCancelled: if (root.chatState) root.chatState.cancelComposerMode()
    }

    Item {
        width: root.width
        height: Math.max(44, fieldBox.height) + 16

        Tactile {
            id: attach
            objectName: "composerAttach"
            x: root.sidePadding - 6
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 44
            tap: root.chatState && !root.chatState.sending ? function () { root.chatState.attach() } : null
            Accessible.role: Accessible.Button
            Accessible.name: "Attach"
            AppIcon {
                anchors.centerIn: parent
                icon: "plus"
                size: 22
                strokeWidth: 1.8
                color: AppColors.muted
            }
        }

        Rectangle {
            id: fieldBox
            objectName: "composerFieldBox"
            x: attach.x + attach.width + 4
            anchors.verticalCenter: parent.verticalCenter
            width: emoji.x - 4 - x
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
            id: emoji
            objectName: "composerEmoji"
            x: send.x - 6 - width
            anchors.verticalCenter: parent.verticalCenter
            width: 40
            height: 44
            tap: root.chatState && !root.chatState.sending
                 ? function () { root.chatState.pickEmoji(field.selectionStart, field.selectionEnd) } : null
            Accessible.role: Accessible.Button
            Accessible.name: "Emoji"
            AppIcon {
                anchors.centerIn: parent
                icon: [["circle", {cx: 12, cy: 12, r: 9, stroke: "currentColor"}],
                       ["path", {d: "M8.5 14.5C9.3 15.7 10.6 16.4 12 16.4C13.4 16.4 14.7 15.7 15.5 14.5", stroke: "currentColor"}],
                       ["circle", {cx: 9, cy: 10, r: 1, fill: "currentColor"}],
                       ["circle", {cx: 15, cy: 10, r: 1, fill: "currentColor"}]]
                size: 22
                strokeWidth: 1.8
                color: AppColors.muted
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
