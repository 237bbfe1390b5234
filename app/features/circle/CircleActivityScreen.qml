import QtQuick
import QtQuick.Controls
import Quorvane

// The activity feed: what the people the user follows watched, rated and
// reviewed, new followers, circle joins and upvotes, a heading per day. The
// body cross-fades over 220 ms between loading, error, empty and the feed;
// all but loading pull down to refresh (also F5 and Ctrl+R).
Rectangle {
    id: screen
    objectName: "circleActivityScreen"
    color: AppColors.background

    CircleActivityScreenState {
        id: feed
        view: screen
    }
    readonly property CircleActivityScreenState feedState: feed
    readonly property string phase: feed.phase

    Component.onCompleted: feed.start()

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: screen.visible
        onActivated: feed.pullRefresh()
    }

    ActivityMeasure {
        id: top
        Column {
            width: top.contentWidth
            BackRow {}
            Item {
                width: parent.width
                height: 52
                Rectangle {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 4
                    height: 24
                    radius: 2
                    color: AppColors.accent
                }
                Text {
                    textFormat: Text.PlainText
                    objectName: "activityTitle"
                    x: 30
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Activity"
                    color: AppColors.text
                    font: AppTypography.headStyle(26, {weight: 600}).font
                }
            }
            Rectangle {
                x: 16
                width: parent.width - 32
                height: 1
                color: AppColors.outline
            }
        }
    }

    Item {
        id: body
        y: top.height
        width: screen.width
        height: screen.height - top.height
        clip: true

        SkeletonShimmer {
            objectName: "activityLoading"
            anchors.fill: parent
            opacity: screen.phase === "loading" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 220 } }
            Column {
                width: body.width
                topPadding: 8
                Repeater {
                    model: 7
                    ActivityMeasure {
                        id: placeholder
                        required property int index
                        ActivityRowSkeleton {
                            width: placeholder.contentWidth
                            index: placeholder.index
                        }
                    }
                }
            }
        }

        // The error and empty messages, pulled down like the feed.
        Flickable {
            id: message
            objectName: "activityMessage"
            readonly property bool failed: screen.phase === "error"
            anchors.fill: parent
            opacity: screen.phase === "error" || screen.phase === "empty" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 220 } }
            contentHeight: height
            boundsBehavior: Flickable.DragOverBounds
            boundsMovement: Flickable.FollowBoundsBehavior
            flickableDirection: Flickable.VerticalFlick
            onDragEnded: if (verticalOvershoot < -72) feed.pullRefresh()

            ActivityMeasure {
                y: Math.max(32, message.height * 0.16)
                Column {
                    width: parent.width
                    spacing: 12
                    AppIcon {
                        anchors.horizontalCenter: parent.horizontalCenter
                        icon: "people"
                        size: 40
                        strokeWidth: 1.5
                        color: message.failed ? AppColors.danger : AppColors.muted
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "activityMessageTitle"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: message.failed ? "Couldn't load activity" : "Activity"
                        color: AppColors.text
                        font: AppTypography.headStyle(18).font
                    }
                    Text {
                        textFormat: Text.PlainText
                        objectName: "activityMessageText"
                        x: 24
                        width: parent.width - 48
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: message.failed ? "Check your connection and try again."
                                             : "Follow people and what they're watching collects here."
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(13.5).font
                    }
                    RetryButton {
                        objectName: "activityRetry"
                        visible: message.failed
                        anchors.horizontalCenter: parent.horizontalCenter
                        label: "Retry"
                        action: function () { feed.retry() }
                    }
                }
            }
        }

        ListView {
            id: list
            objectName: "activityList"
            anchors.fill: parent
            bottomMargin: 32
            opacity: screen.phase === "feed" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 220 } }
            boundsBehavior: Flickable.DragOverBounds
            boundsMovement: Flickable.FollowBoundsBehavior
            flickableDirection: Flickable.VerticalFlick
            model: feed.rows
            onDragEnded: if (verticalOvershoot < -72) feed.pullRefresh()

            delegate: ActivityMeasure {
                id: slot
                required property string kind
                required property string rowKey
                required property var row
                width: list.width

                // A row's kind never changes: its key says it.
                Loader {
                    width: slot.contentWidth
                    sourceComponent: slot.kind === "heading" ? heading : group
                }
                Component {
                    id: heading
                    ActivityDayHeading {
                        label: slot.row.label || ""
                        first: slot.row.first === true
                    }
                }
                Component {
                    id: group
                    ActivityRow {
                        objectName: "activityRow:" + slot.row.key
                        row: slot.row
                        feed: screen.feedState
                    }
                }
            }
        }

        HomePullIndicator {
            anchors.horizontalCenter: parent.horizontalCenter
            pull: Math.max(0, -(screen.phase === "feed" ? list.verticalOvershoot : message.verticalOvershoot))
            threshold: 72
            refreshing: feed.refreshing
        }
    }
}
