import QtQuick
import Quorvane

// The Home tab: one vertical feed built from the service's home answer.
// Behaviour lives in HomeScreenState; this file lays out and binds.
Rectangle {
    id: root
    objectName: "homeScreen"
    color: AppColors.background

    readonly property HomeScreenState homeState: feedState
    property bool fillPending: false

    HomeScreenState {
        id: feedState
        view: root
        onJumpToTop: feed.contentY = feed.originY
        onFillRequested: root.fillPending = true
    }

    Component.onCompleted: feedState.start()

    // Pull-to-refresh has no wheel gesture: F5 and Ctrl+R refresh while Home shows.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: root.visible
        onActivated: feedState.refresh()
    }

    Connections {
        target: root.Window.window
        enabled: root.fillPending
        function onFrameSwapped() {
            root.fillPending = false
            if (feed.contentHeight <= feed.height)
                feedState.viewportNotFilled()
        }
    }

    ListView {
        id: feed
        objectName: "homeFeed"
        anchors.fill: parent
        boundsBehavior: Flickable.DragOverBounds
        cacheBuffer: 250
        model: feedState.rows

        // The header grows upwards when its height changes (the layout or the
        // update banner): a feed at its top stays at its top.
        property real lastOriginY: 0
        onOriginYChanged: {
            if (!moving && contentY <= lastOriginY + 1)
                contentY = originY
            lastOriginY = originY
        }

        readonly property bool pulledFar: verticalOvershoot < -72
        onDragEnded: if (pulledFar) feedState.refresh()
        onContentYChanged: {
            if (feedState.phase === "loaded" && contentY - originY > contentHeight - 2 * height)
                feedState.showMoreTail()
        }

        header: Column {
            width: feed.width

            Item {
                visible: DesktopShell.wide
                width: feed.width
                height: visible ? 22 + 34 + 12 : 0
                QuorWordmark {
                    x: 16
                    y: 22 + (34 - height) / 2
                    size: 24
                }
                TypeFilterBar {
                    objectName: "typeFilterBar"
                    x: 150
                    y: 22
                    width: parent.width - 300
                    centred: true
                    selected: feedState.filterKey
                    change: function (key) { feedState.setFilter(key) }
                }
            }
            HomeHeader {
                visible: !DesktopShell.wide
                width: feed.width
                height: visible ? implicitHeight : 0
                homeState: feedState
            }

            Item {
                objectName: "updateBannerSlot"
                width: feed.width
                height: childrenRect.height

                UpdateBanner { width: parent.width }
            }

            Item { width: 1; height: DesktopShell.wide ? 0 : 6 }
            TypeFilterBar {
                objectName: "typeFilterBarCompact"
                visible: !DesktopShell.wide
                width: feed.width
                height: visible ? 34 : 0
                selected: feedState.filterKey
                change: function (key) { feedState.setFilter(key) }
            }
            Item { width: 1; height: 26 }
        }

        delegate: Column {
            id: row
            required property string rowKey
            required property string kind
            required property real gapBefore
            required property real gapAfter
            required property var section
            objectName: "row:" + rowKey
            width: feed.width

            Item { width: 1; height: row.gapBefore }
            Loader {
                width: row.width
                sourceComponent: {
                    switch (row.kind) {
                    case "trending": return trendingRow
                    case "latest":
                    case "topRated": return slicedRow
                    case "bucket": return bucketRow
                    case "tail": return tailRow
                    case "continue": return continueRow
                    case "nextWatch": return nextWatchRow
                    case "franchises": return franchisesRow
                    case "note": return noteRow
                    }
                    return null
                }
                Component { id: trendingRow; TrendingSection { section: row.section } }
                Component { id: slicedRow; TypeSlicedSection { section: row.section } }
                Component { id: bucketRow; BucketSection { section: row.section } }
                Component { id: tailRow; TailRailSection { section: row.section } }
                Component { id: continueRow; ContinueSection { section: row.section } }
                Component { id: nextWatchRow; NextWatchSection { section: row.section } }
                Component { id: franchisesRow; FranchisesSection { homeState: feedState } }
                Component { id: noteRow; RailNote { text: "No content here yet — try another category." } }
            }
            Item { width: 1; height: row.gapAfter }
        }

        footer: Column {
            width: feed.width
            Loader {
                width: feed.width
                active: feedState.phase !== "loaded"
                sourceComponent: feedState.phase === "failed" ? errorBlock : skeleton
                Component { id: skeleton; HomeSkeleton {} }
                Component { id: errorBlock; HomeError { retry: function () { feedState.retry() } } }
            }
            Item { width: 1; height: DockMetrics.clearance }
        }
    }

    HomePullIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        pull: Math.max(0, -feed.verticalOvershoot)
        threshold: 72
        refreshing: feedState.refreshing
    }
}
