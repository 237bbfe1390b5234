import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quorvane

// One circle's or direct chat's screen: the header (back, the circle's
// face, name and member count, settings), the messages (skeleton, failed,
// empty room or the list, cross-faded) and the composer bar, in a column at
// most 720 pixels wide. Pushed as a page of its own, or embedded in the
// inbox's right pane without a back control.
Rectangle {
    id: chat
    objectName: "circleChatScreen"
    property string circleId: ""
    property string name: ""
    // Below 0: the opener does not know it.
    property int memberCount: -1
    // Shown in the inbox's right pane: no back control of its own.
    property bool embedded: false
    readonly property alias chatState: cs
    readonly property real sidePadding: 16

    // The user left the circle from its settings while embedded (the inbox
    // drops its selection); the chat's read mark was accepted.
    signal leftCircle(var circleId)
    signal readMarkAccepted(var circleId)

    color: AppColors.background

    CircleChatScreenState {
        id: cs
        view: chat
        list: messageList
        embedded: chat.embedded
        onLeft: function (id) { chat.leftCircle(id) }
        onReadMarked: function (id) { chat.readMarkAccepted(id) }
    }
    Component.onCompleted: cs.start(Number(chat.circleId), chat.name, chat.memberCount)

    Item {
        id: column
        objectName: "chatColumn"
        width: Math.min(chat.width, 720)
        height: chat.height
        x: (chat.width - width) / 2

        // ---- header ----
        Item {
            id: bar
            objectName: "chatHeader"
            width: parent.width
            height: 64

            Row {
                x: 8
                height: parent.height
                spacing: 8
                width: parent.width - 16

                Tactile {
                    id: backButton
                    objectName: "chatBack"
                    visible: !chat.embedded
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 44
                    tap: function () { cs.back() }
                    AppIcon {
                        anchors.centerIn: parent
                        icon: [["path", {d: "M19 12H5M11 18L5 12L11 6", stroke: "currentColor"}]]
                        size: 22
                        strokeWidth: 1.8
                        color: AppColors.text
                    }
                }
                CircleFace {
                    objectName: "chatFace"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 32
                    image: cs.faceImage
                    initial: cs.faceInitial
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - (backButton.visible ? 48 : 0) - 40 - 52
                    Text {
                        objectName: "chatTitle"
                        width: parent.width
                        text: cs.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: AppColors.text
                        font: AppTypography.headStyle(17, {weight: 700}).font
                    }
                    Text {
                        objectName: "chatMembers"
                        visible: cs.memberLine.length > 0
                        text: cs.memberLine
                        textFormat: Text.PlainText
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(12).font
                    }
                }
                Tactile {
                    objectName: "chatSettings"
                    anchors.verticalCenter: parent.verticalCenter
                    width: 44
                    height: 44
                    tap: function () { cs.openSettings() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Circle settings"
                    AppIcon {
                        anchors.centerIn: parent
                        icon: [["circle", {cx: 5, cy: 12, r: 1.6, fill: "currentColor"}],
                               ["circle", {cx: 12, cy: 12, r: 1.6, fill: "currentColor"}],
                               ["circle", {cx: 19, cy: 12, r: 1.6, fill: "currentColor"}]]
                        size: 22
                        color: AppColors.text
                    }
                }
            }
            Rectangle {
                anchors.bottom: parent.bottom
                width: parent.width
                height: 1
                color: AppColors.outline
            }
        }

        // ---- messages ----
        Item {
            id: area
            objectName: "chatArea"
            y: bar.height
            width: parent.width
            height: parent.height - bar.height - composer.height
            clip: true

            CircleChatSkeleton {
                width: parent.width
                windowWidth: chat.Window.width > 0 ? chat.Window.width : chat.width
                sidePadding: chat.sidePadding
                opacity: cs.bodyView === "skeleton" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 220 } }
            }
            CircleChatNotice {
                anchors.fill: parent
                failed: true
                retry: function () { cs.retry() }
                opacity: cs.bodyView === "failed" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 220 } }
            }
            CircleChatNotice {
                anchors.fill: parent
                failed: false
                opacity: cs.bodyView === "empty" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 220 } }
            }

            ListView {
                id: messageList
                objectName: "chatMessages"
                anchors.fill: parent
                opacity: cs.bodyView === "list" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 220 } }
                model: cs.rows
                reuseItems: true
                cacheBuffer: 600
                // No current row: a list keeps its current row's delegate
                // alive wherever it lies, and a chat has no use for one.
                currentIndex: -1
                boundsBehavior: Flickable.StopAtBounds
                readonly property real maxBoxWidth: CircleChatFormat.bubbleMaxWidth(chat.Window.width > 0 ? chat.Window.width : chat.width)

                header: Item {
                    width: messageList.width
                    height: cs.hasMore ? earlier.implicitHeight : 8
                    CircleChatEarlierButton {
                        id: earlier
                        visible: cs.hasMore
                        width: parent.width
                        loading: cs.loadingEarlier
                        pressed: function () { cs.earlier() }
                    }
                }
                footer: CircleChatSeenBy {
                    width: messageList.width
                    sidePadding: chat.sidePadding
                    label: cs.seenLabel
                    faces: cs.seenFaces
                    more: cs.seenMore
                }

                // One row: a day separator, a system line or a bubble.
                delegate: Loader {
                    id: row
                    // The row's roles, for the item loaded.
                    readonly property var rowModel: model
                    width: messageList.width
                    sourceComponent: model.rowKind === "day" ? dayRow : model.rowKind === "system" ? systemRow : bubbleRow
                }
                Component {
                    id: dayRow
                    CircleChatDaySeparator {
                        width: messageList.width
                        label: parent ? parent.rowModel.dayLabel : ""
                    }
                }
                Component {
                    id: systemRow
                    CircleChatSystemLine {
                        width: messageList.width
                        maxWidth: Math.min(messageList.width - 32, 520)
                        line: parent ? parent.rowModel.systemLine : ""
                    }
                }
                Component {
                    id: bubbleRow
                    CircleChatBubble {
                        id: bubble
                        readonly property var row: parent ? parent.rowModel : null
                        width: messageList.width
                        sidePadding: chat.sidePadding
                        maxBoxWidth: messageList.maxBoxWidth
                        messageId: row ? row.messageId : 0
                        mine: row ? row.mine : false
                        showAuthor: row ? row.showAuthor : false
                        showFace: row ? row.showFace : false
                        authorLabel: row ? row.authorLabel : ""
                        authorImage: row ? row.authorImage : ""
                        authorInitial: row ? row.authorInitial : "?"
                        body: row ? row.body : ""
                        hasBody: row ? row.hasBody : false
                        hasQuote: row ? row.hasQuote : false
                        quoteAuthor: row ? row.quoteAuthor : ""
                        quoteExcerpt: row ? row.quoteExcerpt : ""
                        hasRef: row ? row.hasRef : false
                        refTitle: row ? row.refTitle : ""
                        refLine: row ? row.refLine : ""
                        refDescription: row ? row.refDescription : ""
                        refPoster: row ? row.refPoster : ""
                        refOpenable: row ? row.refOpenable : false
                        refId: row ? row.refId : 0
                        hasPoll: row ? row.hasPoll : false
                        pollQuestion: row ? row.pollQuestion : ""
                        pollOptions: row ? row.pollOptions : []
                        pollTotalLabel: row ? row.pollTotalLabel : ""
                        reactions: row ? row.reactions : []
                        footer: row ? row.footer : ""
                        openActions: function () { cs.openActions(bubble.messageId) }
                        vote: function (index) { cs.vote(bubble.messageId, index) }
                        react: function (emoji, on) { cs.react(bubble.messageId, emoji, on) }
                        openTitle: function (id) { cs.openTitle(id) }
                    }
                }

                property bool endPending: false
                function toEnd() {
                    messageList.forceLayout()
                    messageList.positionViewAtEnd()
                }
                // After earlier messages landed above: the same distance from
                // the end as before, so what was in view stays in view.
                property real keptFromEnd: -1
                function keepFromEnd() {
                    if (messageList.keptFromEnd < 0)
                        return
                    messageList.forceLayout()
                    const end = messageList.originY + messageList.contentHeight - messageList.height
                    messageList.contentY = Math.max(messageList.originY, end - messageList.keptFromEnd)
                }
                Connections {
                    target: cs
                    function onKeepFromEndRequested(distance) {
                        messageList.keptFromEnd = distance
                        messageList.keepFromEnd()
                        Qt.callLater(messageList.keepFromEnd)
                    }
                    function onToBottomRequested() {
                        messageList.endPending = true
                        Qt.callLater(messageList.toEnd)
                    }
                }
                Connections {
                    target: chat.Window.window
                    enabled: messageList.endPending
                    function onAfterAnimating() {
                        messageList.endPending = false
                        messageList.toEnd()
                    }
                }
                Connections {
                    target: chat.Window.window
                    enabled: messageList.keptFromEnd >= 0
                    function onAfterAnimating() {
                        messageList.keepFromEnd()
                        messageList.keptFromEnd = -1
                    }
                }
            }
        }

        // ---- composer ----
        CircleChatComposerBar {
            id: composer
            y: parent.height - height
            width: parent.width
            chatState: cs
        }
    }
}
