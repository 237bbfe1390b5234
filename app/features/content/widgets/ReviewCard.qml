import QtQuick
import Quorvane

// One review: author, rating, text (behind a gate when flagged), votes,
// share and the replies toggle with the thread under it.
Rectangle {
    id: root
    objectName: "reviewCard"
    property var cardState
    readonly property var item: cardState ? cardState.item : ({})
    height: column.height + 32
    radius: 18
    color: AppColors.surface
    // Drawn once into a texture of its own while nothing in it changes: a
    // page of reviews scrolls as one picture per card.
    layer.enabled: true
    layer.smooth: false

    Column {
        id: column
        x: 16
        y: 16
        width: parent.width - 32

        // Header.
        Item {
            width: parent.width
            height: Math.max(36, authorColumn.height)
            RoundAvatar {
                id: avatar
                url: root.cardState ? root.cardState.avatarUrl : ""
                initial: root.cardState ? root.cardState.initial : "?"
                TapHandler { onTapped: root.cardState.openProfile() }
            }
            Column {
                id: authorColumn
                x: 48
                width: parent.width - 48 - (meter.visible ? meter.width + 8 : 0)
                spacing: 2
                TapHandler { onTapped: root.cardState.openProfile() }
                Text {
                    objectName: "reviewAuthor"
                    width: parent.width
                    text: root.item.authorName || ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppColors.text
                    font: AppTypography.bodyStyle(14, {weight: 700}).font
                }
                Text {
                    objectName: "reviewMeta"
                    width: parent.width
                    text: root.cardState ? root.cardState.metaText : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
            }
            StarMeter {
                id: meter
                objectName: "reviewStars"
                visible: !!root.cardState && root.cardState.stars >= 0
                anchors.right: parent.right
                anchors.top: parent.top
                anchors.topMargin: 4
                width: implicitWidth
                height: implicitHeight
                starSize: 14
                spacing: 1
                value: root.cardState ? root.cardState.stars : 0
                color: AppColors.accent
            }
        }
        Item { width: 1; height: 12 }

        // Body or spoiler gate.
        Text {
            objectName: "reviewBody"
            visible: !root.item.hasSpoilers
            width: parent.width
            text: root.item.body || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            lineHeight: 1.6
            color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.9)
            font: AppTypography.bodyStyle(15).font
        }
        Rectangle {
            objectName: "spoilerGate"
            visible: !!root.item.hasSpoilers
            width: parent.width
            height: gateColumn.height + 28
            radius: 14
            color: "transparent"
            border.width: 1
            border.color: AppColors.outline
            Column {
                id: gateColumn
                x: 14
                y: 14
                width: parent.width - 28
                Text {
                    text: "This review may contain spoilers"
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(13).font
                }
                Item { width: 1; height: 8 }
                Row {
                    objectName: "spoilerLink"
                    spacing: 6
                    TapHandler { onTapped: root.cardState.toggleSpoiler() }
                    AppIcon {
                        size: 16
                        color: AppColors.accent
                        icon: root.cardState && root.cardState.revealed
                              ? [["path", {d: "M3 3L21 21", stroke: "currentColor"}],
                                 ["path", {d: "M10.6 5.6C11.1 5.5 11.5 5.5 12 5.5C16 5.5 19.5 7.5 21.5 12C20.9 13.3 20.2 14.4 19.3 15.3M6.6 6.6C4.9 7.8 3.5 9.6 2.5 12C4.5 16.5 8 18.5 12 18.5C13.8 18.5 15.5 18.1 17 17.2", stroke: "currentColor"}]]
                              : "eye"
                    }
                    Text {
                        text: root.cardState && root.cardState.revealed ? "Hide review" : "Show review"
                        color: AppColors.accent
                        font: AppTypography.bodyStyle(13, {weight: 600}).font
                    }
                }
                Item { width: 1; height: 12; visible: revealedText.visible }
                Text {
                    id: revealedText
                    objectName: "spoilerText"
                    visible: !!root.cardState && root.cardState.revealed
                    width: parent.width
                    text: root.item.body || ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    lineHeight: 1.6
                    color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.9)
                    font: AppTypography.bodyStyle(15).font
                }
            }
        }
        Item { width: 1; height: 14 }

        // Actions.
        Item {
            width: parent.width
            height: 34
            Row {
                spacing: 8
                Rectangle {
                    objectName: "voteControl"
                    width: voteRow.width + 12
                    height: 34
                    radius: 17
                    color: Qt.rgba(1, 1, 1, 0.06)
                    Row {
                        id: voteRow
                        x: 6
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Tactile {
                            objectName: "upvote"
                            width: 28; height: 28
                            tap: function () { root.cardState.castVote(1) }
                            Accessible.role: Accessible.Button
                            Accessible.name: "Upvote"
                            Accessible.selected: !!root.cardState && root.cardState.vote === 1
                            AppIcon {
                                anchors.centerIn: parent
                                size: 18
                                strokeWidth: root.cardState && root.cardState.vote === 1 ? 2.6 : 1.6
                                color: root.cardState && root.cardState.vote === 1 ? AppColors.accent : AppColors.text
                                icon: [["path", {d: "M6 15L12 9L18 15", stroke: "currentColor"}]]
                            }
                        }
                        Text {
                            objectName: "voteScore"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.cardState ? root.cardState.score : ""
                            color: !root.cardState || root.cardState.vote === 0 ? AppColors.text
                                   : (root.cardState.vote === 1 ? AppColors.accent : AppColors.danger)
                            font: AppTypography.bodyStyle(13, {weight: 600}).font
                        }
                        Tactile {
                            objectName: "downvote"
                            width: 28; height: 28
                            tap: function () { root.cardState.castVote(-1) }
                            Accessible.role: Accessible.Button
                            Accessible.name: "Downvote"
                            Accessible.selected: !!root.cardState && root.cardState.vote === -1
                            AppIcon {
                                anchors.centerIn: parent
                                size: 18
                                strokeWidth: root.cardState && root.cardState.vote === -1 ? 2.6 : 1.6
                                color: root.cardState && root.cardState.vote === -1 ? AppColors.danger : AppColors.text
                                icon: [["path", {d: "M6 9L12 15L18 9", stroke: "currentColor"}]]
                            }
                        }
                    }
                }
                Tactile {
                    objectName: "reviewShare"
                    width: 34; height: 34
                    tap: function () { root.cardState.share() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Share"
                    Rectangle {
                        width: 34; height: 34; radius: 17
                        color: "transparent"
                        border.width: 1
                        border.color: AppColors.outline
                        AppIcon {
                            anchors.centerIn: parent
                            size: 16; strokeWidth: 1.6; color: AppColors.text
                            icon: [["path", {d: "M12 4V15M7.5 8.5L12 4L16.5 8.5", stroke: "currentColor"}],
                                   ["path", {d: "M5 12V18.5A1.5 1.5 0 0 0 6.5 20H17.5A1.5 1.5 0 0 0 19 18.5V12", stroke: "currentColor"}]]
                        }
                    }
                }
            }
            AppIcon {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                size: 18; color: AppColors.muted
                icon: [["circle", {cx: "6", cy: "12", r: "1.2", fill: "currentColor"}],
                       ["circle", {cx: "12", cy: "12", r: "1.2", fill: "currentColor"}],
                       ["circle", {cx: "18", cy: "12", r: "1.2", fill: "currentColor"}]]
            }
        }
        Item { width: 1; height: 10 }

        // Replies toggle and thread.
        Row {
            objectName: "repliesToggle"
            spacing: 6
            TapHandler { onTapped: root.cardState.toggleReplies() }
            AppIcon {
                size: 16; strokeWidth: 1.6; color: AppColors.muted
                icon: [["path", {d: "M5 5.5H19A1.5 1.5 0 0 1 20.5 7V15A1.5 1.5 0 0 1 19 16.5H10L6 20V16.5H5A1.5 1.5 0 0 1 3.5 15V7A1.5 1.5 0 0 1 5 5.5Z", stroke: "currentColor"}]]
            }
            Text {
                objectName: "repliesLabel"
                text: root.cardState ? root.cardState.replyLabel : ""
                color: AppColors.muted
                font: AppTypography.bodyStyle(13, {weight: 500}).font
            }
        }
        Item { width: 1; height: 6; visible: thread.active }
        Loader {
            id: thread
            width: parent.width
            active: !!root.cardState && !!root.cardState.replyThread
            sourceComponent: ReplyThread {
                width: thread.width
                threadState: root.cardState.replyThread
            }
        }
    }
}
