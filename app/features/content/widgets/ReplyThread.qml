import QtQuick
import QtQuick.Controls
import Quorvane

// The replies under one review: the reply field, then the replies.
Column {
    id: root
    objectName: "replyThread"
    property var threadState

    Item {
        width: root.width
        height: Math.max(40, replyField.height)
        ScrollView {
            id: replyScroll
            width: parent.width - 48
            readonly property real lineHeight: Math.ceil(replyField.font.pixelSize * 1.45)
            height: Math.max(lineHeight, Math.min(2 * lineHeight, replyField.implicitHeight)) + 12
            anchors.verticalCenter: parent.verticalCenter
            background: Rectangle { radius: 12; color: Qt.rgba(1, 1, 1, 0.06) }
            TextArea {
                id: replyField
                objectName: "replyField"
                placeholderText: "Join the thread…"
                placeholderTextColor: AppColors.muted
                color: AppColors.text
                wrapMode: TextEdit.Wrap
                textFormat: TextEdit.PlainText
                font: AppTypography.bodyStyle(14).font
                background: null
                text: root.threadState ? root.threadState.text : ""
                onTextChanged: if (root.threadState && text !== root.threadState.text) root.threadState.text = text
                Keys.onReturnPressed: function (event) {
                    if (event.modifiers & Qt.ShiftModifier) {
                        event.accepted = false
                        return
                    }
                    root.threadState.post()
                }
                Keys.onEnterPressed: function (event) {
                    if (event.modifiers & Qt.ShiftModifier) {
                        event.accepted = false
                        return
                    }
                    root.threadState.post()
                }
            }
        }
        Tactile {
            objectName: "postReply"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 40; height: 40
            opacity: root.threadState && (root.threadState.canPost || root.threadState.posting) ? 1 : 0.4
            tap: function () { root.threadState.post() }
            Accessible.role: Accessible.Button
            Accessible.name: "Post reply"
            Rectangle {
                width: 40; height: 40; radius: 20
                color: AppColors.accent
                AppIcon {
                    visible: !(root.threadState && root.threadState.posting)
                    anchors.centerIn: parent
                    size: 18; strokeWidth: 1.8; color: "white"
                    icon: [["path", {d: "M4.5 12L19.5 4.5L15 19.5L11.5 13L4.5 12Z", stroke: "currentColor"}]]
                }
                BusySpinner {
                    visible: !!root.threadState && root.threadState.posting
                    anchors.centerIn: parent
                    size: 16; color: "white"
                }
            }
        }
    }
    Item { width: 1; height: 10 }
    Text {
        objectName: "threadMessage"
        visible: !!root.threadState && root.threadState.phase !== "shown"
        text: !root.threadState ? "" : (root.threadState.phase === "loading" ? "Loading…"
              : (root.threadState.phase === "failed" ? "Couldn't load the thread." : "No replies yet — start the thread."))
        color: AppColors.muted
        font: AppTypography.bodyStyle(13).font
    }
    Column {
        width: root.width
        spacing: 12
        Repeater {
            model: root.threadState ? root.threadState.rows : []
            Item {
                id: replyRow
                required property var modelData
                objectName: "reply" + modelData.replyId
                width: root.width
                height: Math.max(36, replyColumn.height)
                RoundAvatar {
                    url: replyRow.modelData.avatarUrl
                    initial: replyRow.modelData.initial
                }
                Column {
                    id: replyColumn
                    x: 46
                    width: parent.width - 46
                    Text {
                        objectName: "replyName"
                        width: parent.width
                        text: replyRow.modelData.displayName
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: replyRow.modelData.removed ? AppColors.muted : AppColors.text
                        font: AppTypography.bodyStyle(13, {weight: 700}).font
                    }
                    Item { width: 1; height: 3 }
                    Text {
                        objectName: "replyBody"
                        width: parent.width
                        text: replyRow.modelData.removed ? "This reply was removed." : replyRow.modelData.body
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: replyRow.modelData.removed ? AppColors.muted : Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.9)
                        font: AppTypography.bodyStyle(14).font
                    }
                    Item { width: 1; height: 6; visible: !replyRow.modelData.removed }
                    Row {
                        visible: !replyRow.modelData.removed
                        spacing: 8
                        Tactile {
                            objectName: "replyUp"
                            width: 22; height: 22
                            tap: function () { replyRow.modelData.cast(1) }
                            Accessible.role: Accessible.Button
                            Accessible.name: "Upvote reply"
                            Accessible.selected: replyRow.modelData.vote === 1
                            AppIcon {
                                anchors.centerIn: parent
                                size: 16
                                strokeWidth: replyRow.modelData.vote === 1 ? 2.6 : 1.6
                                color: replyRow.modelData.vote === 1 ? AppColors.accent : AppColors.muted
                                icon: [["path", {d: "M12 19V5M6 11L12 5L18 11", stroke: "currentColor"}]]
                            }
                        }
                        Text {
                            objectName: "replyScore"
                            anchors.verticalCenter: parent.verticalCenter
                            text: replyRow.modelData.score
                            color: AppColors.text
                            font: AppTypography.bodyStyle(12, {weight: 600}).font
                        }
                        Tactile {
                            objectName: "replyDown"
                            width: 22; height: 22
                            tap: function () { replyRow.modelData.cast(-1) }
                            Accessible.role: Accessible.Button
                            Accessible.name: "Downvote reply"
                            Accessible.selected: replyRow.modelData.vote === -1
                            AppIcon {
                                anchors.centerIn: parent
                                size: 16
                                strokeWidth: replyRow.modelData.vote === -1 ? 2.6 : 1.6
                                color: replyRow.modelData.vote === -1 ? AppColors.accent : AppColors.muted
                                icon: [["path", {d: "M12 5V19M6 13L12 19L18 13", stroke: "currentColor"}]]
                            }
                        }
                    }
                }
            }
        }
    }
}
