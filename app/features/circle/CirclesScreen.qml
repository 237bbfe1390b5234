import QtQuick
import QtQuick.Controls
import Quorvane

// The circles inbox: the activity entry, the user's circles and direct chats
// with unread badges, a search that filters them and finds people, and, in a
// wide window, the open chat in a right pane. The list column cross-fades
// over 220 ms between the skeleton, the failure view and the list; the list
// and the failure view pull down to refresh (also F5 and Ctrl+R).
Rectangle {
    id: screen
    objectName: "circlesScreen"
    color: AppColors.background

    CirclesScreenState {
        id: circles
        view: screen
    }
    readonly property CirclesScreenState circlesState: circles
    readonly property bool wide: DesktopShell.wide
    readonly property string phase: circles.phase

    Component.onCompleted: circles.start()

    // Pull to refresh has no wheel gesture: F5 and Ctrl+R refresh while shown.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: screen.visible
        onActivated: circles.pullRefresh()
    }

    Item {
        id: column
        objectName: "circlesListColumn"
        width: screen.wide ? 340 : screen.width
        height: screen.height

        Column {
            id: top
            width: column.width

            BackRow {}

            Item {
                objectName: "circlesHeader"
                width: column.width
                height: 52
                Text {
                    textFormat: Text.PlainText
                    objectName: "circlesTitle"
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Circles"
                    color: AppColors.text
                    font: AppTypography.headStyle(26, {weight: 600}).font
                }
                Tactile {
                    objectName: "circlesNewButton"
                    visible: circles.signedIn
                    x: parent.width - 16 - width
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    pressedScale: 0.9
                    tap: function () { circles.createCircle() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "New circle"
                    Rectangle {
                        width: 40
                        height: 40
                        radius: 20
                        color: AppColors.accent
                        AppIcon {
                            anchors.centerIn: parent
                            icon: "plus"
                            size: 18
                            strokeWidth: 2
                            color: AppColors.background
                        }
                    }
                }
                Tactile {
                    objectName: "circlesSearchButton"
                    x: parent.width - 16 - width - (circles.signedIn ? 48 : 0)
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    pressedScale: 0.9
                    tap: function () { circles.toggleSearch() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Search circles"
                    Rectangle {
                        width: 40
                        height: 40
                        radius: 20
                        color: circles.searchOpen ? AppColors.raised : AppColors.surface
                        border.width: 1
                        border.color: AppColors.outline
                        AppIcon {
                            anchors.centerIn: parent
                            icon: circles.searchOpen ? "close" : "search"
                            size: 18
                            strokeWidth: 1.8
                            color: AppColors.text
                        }
                    }
                }
            }

            Item {
                visible: circles.searchOpen
                width: column.width
                height: visible ? 56 : 0
                SettingsField {
                    id: searchField
                    objectName: "circlesSearchField"
                    x: 16
                    y: 4
                    width: parent.width - 32
                    hint: "Find people by @username or name…"
                    onTextChanged: circles.query = text
                }
            }
        }

        Connections {
            target: circles
            function onSearchChanged() {
                if (searchField.text !== circles.query)
                    searchField.text = circles.query
                if (circles.searchOpen)
                    searchField.input.forceActiveFocus()
            }
        }

        Item {
            id: body
            y: top.height
            width: column.width
            height: column.height - top.height
            clip: true

            CircleInboxSkeleton {
                anchors.fill: parent
                opacity: screen.phase === "skeleton" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 220 } }
            }

            // The failure view, pulled down like the list.
            Flickable {
                id: failed
                objectName: "circlesFailed"
                anchors.fill: parent
                opacity: screen.phase === "failed" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 220 } }
                contentHeight: height
                boundsBehavior: Flickable.DragOverBounds
                boundsMovement: Flickable.FollowBoundsBehavior
                flickableDirection: Flickable.VerticalFlick
                onDragEnded: if (verticalOvershoot < -72) circles.pullRefresh()

                Column {
                    width: failed.width - 48
                    x: 24
                    y: Math.max(24, failed.height * 0.22)
                    spacing: 12
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        icon: "people"
                        size: 40
                        strokeWidth: 1.5
                        color: AppColors.danger
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: "Couldn't load your circles"
                        color: AppColors.text
                        font: AppTypography.headStyle(18).font
                    }
                    Text {
                        textFormat: Text.PlainText
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: "Check your connection and try again."
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(13.5).font
                    }
                    RetryButton {
                        objectName: "circlesRetry"
                        anchors.horizontalCenter: parent.horizontalCenter
                        label: "Retry"
                        action: function () { circles.retry() }
                    }
                }
            }

            ListView {
                id: list
                objectName: "circlesList"
                anchors.fill: parent
                bottomMargin: 24
                opacity: screen.phase === "list" ? 1 : 0
                visible: opacity > 0
                Behavior on opacity { NumberAnimation { duration: 220 } }
                boundsBehavior: Flickable.DragOverBounds
                boundsMovement: Flickable.FollowBoundsBehavior
                flickableDirection: Flickable.VerticalFlick
                model: circles.rows
                onDragEnded: if (verticalOvershoot < -72) circles.pullRefresh()

                delegate: Item {
                    id: slot
                    required property string kind
                    required property string rowKey
                    required property var row
                    width: list.width
                    height: kind === "heading" ? 40 : 66

                    CircleInboxRow {
                        objectName: "inboxRow:" + slot.rowKey
                        visible: slot.kind !== "heading"
                        width: slot.width
                        row: slot.row
                        accentTitle: slot.kind === "activity"
                        dot: slot.kind === "activity"
                        tap: function () {
                            if (slot.kind === "activity")
                                circles.openActivity()
                            else if (slot.kind === "circle")
                                circles.openCircle(slot.row.id)
                            else if (slot.kind === "person")
                                circles.openDm(slot.row.userId)
                        }
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "peopleHeading"
                        visible: slot.kind === "heading"
                        x: 16
                        anchors.bottom: parent.bottom
                        anchors.bottomMargin: 8
                        text: slot.row.title || ""
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(11.5, {weight: 700, letterSpacing: 1.2}).font
                    }
                }

                footer: Item {
                    width: list.width
                    // The empty state stands in the middle of what is left.
                    height: circles.showEmptyState ? Math.max(280, list.height - list.count * 66 - 24)
                          : circles.emptyLine.length > 0 ? 96 : 0

                    Text {
                        textFormat: Text.PlainText
                        objectName: "circlesEmptyLine"
                        visible: circles.emptyLine.length > 0
                        anchors.centerIn: parent
                        width: parent.width - 48
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: circles.emptyLine
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(14).font
                    }

                    Column {
                        objectName: "circlesEmpty"
                        visible: circles.showEmptyState
                        anchors.centerIn: parent
                        width: parent.width - 48
                        spacing: 10
                        AppIcon {
                            anchors.horizontalCenter: parent.horizontalCenter
                            icon: "people"
                            size: 40
                            strokeWidth: 1.5
                            color: AppColors.muted
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "circlesEmptyTitle"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            text: circles.emptyTitle
                            color: AppColors.text
                            font: AppTypography.headStyle(19).font
                        }
                        Text {
                            textFormat: Text.PlainText
                            objectName: "circlesEmptyText"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.WordWrap
                            text: circles.emptyText
                            color: AppColors.muted
                            font: AppTypography.bodyStyle(13.5).font
                        }
                        Item { width: 1; height: 4; visible: signInButton.visible }
                        Tactile {
                            id: signInButton
                            objectName: "circlesSignIn"
                            visible: !circles.signedIn
                            anchors.horizontalCenter: parent.horizontalCenter
                            width: signInPill.width
                            height: signInPill.height
                            tap: function () { circles.signIn() }
                            Accessible.role: Accessible.Button
                            Accessible.name: "Sign in"
                            Rectangle {
                                id: signInPill
                                width: signInText.implicitWidth + 40
                                height: 40
                                radius: 20
                                color: AppColors.accent
                                Text {
                                    textFormat: Text.PlainText
                                    id: signInText
                                    anchors.centerIn: parent
                                    text: "Sign in"
                                    color: AppColors.background
                                    font: AppTypography.bodyStyle(14, {weight: 600}).font
                                }
                            }
                        }
                    }
                }
            }

            HomePullIndicator {
                anchors.horizontalCenter: parent.horizontalCenter
                pull: Math.max(0, -(screen.phase === "failed" ? failed.verticalOvershoot : list.verticalOvershoot))
                threshold: 72
                refreshing: circles.refreshing
            }
        }
    }

    Rectangle {
        objectName: "circlesPaneDivider"
        visible: screen.wide
        x: column.width
        width: 1
        height: screen.height
        color: AppColors.outline
    }

    Item {
        id: pane
        objectName: "circlesRightPane"
        visible: screen.wide
        x: column.width + 1
        width: screen.width - x
        height: screen.height

        Column {
            objectName: "noCircleSelected"
            visible: !circles.hasSelection
            anchors.centerIn: parent
            width: Math.min(parent.width - 48, 360)
            spacing: 10
            AppIcon {
                anchors.horizontalCenter: parent.horizontalCenter
                icon: "people"
                size: 44
                strokeWidth: 1.5
                color: AppColors.muted
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Pick a circle"
                color: AppColors.text
                font: AppTypography.headStyle(20).font
            }
            Text {
                textFormat: Text.PlainText
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
                text: "Your conversations open here."
                color: AppColors.muted
                font: AppTypography.bodyStyle(14).font
            }
        }

        // The chat of the chosen circle, made anew for each circle.
        Loader {
            id: chat
            objectName: "circlesPaneChat"
            anchors.fill: parent
            active: screen.wide && circles.hasSelection
        }
        Connections {
            target: circles
            function onSelectionChanged() { screen.showSelected() }
        }
        // The embedded chat's news: the user left the circle from its
        // settings, or the service took the chat's read mark.
        Connections {
            target: chat.item
            ignoreUnknownSignals: true
            function onLeftCircle(id) { circles.chatLeft(Number(id)) }
            function onReadMarkAccepted(id) { circles.chatReadMarked(Number(id)) }
        }
    }

    function showSelected() {
        chat.source = ""
        if (!circles.hasSelection)
            return
        chat.setSource("qrc:/qt/qml/Quorvane/features/circle/CircleChatScreen.qml", {
            circleId: circles.selectedId,
            name: circles.selectedName,
            memberCount: circles.selectedMemberCount,
            embedded: true
        })
    }
}
