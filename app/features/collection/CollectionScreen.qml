import QtQuick
import Quorvane

// The title-list page (see collection_screen_state.h): one scrolling view
// whose header is the page above the titles (back row, the caller's header,
// title and count, toggle, toolbar, watch-status bar, skeletons and
// messages); grid rows or list rows are built as they scroll into view.
Rectangle {
    id: page
    objectName: "collectionScreen"

    readonly property alias collectionState: st
    // A view under the back row (the person, studio, list and franchise pages).
    property Component header: null
    readonly property real available: width - 32
    readonly property int columns: CollectionFormat.gridColumns(available)
    readonly property real tileWidth: CollectionFormat.gridTileWidth(available)
    readonly property real tileHeight: tileWidth / 0.6818181818181818 + 84

    color: AppColors.background

    CollectionScreenState {
        id: st
        view: page
        columns: page.columns
    }

    ListView {
        id: list
        objectName: "collectionList"
        anchors.fill: parent
        model: st.model
        spacing: st.listShown ? 0 : 20
        boundsBehavior: Flickable.DragAndOvershootBounds
        clip: true
        reuseItems: true
        cacheBuffer: 400
        header: pageAbove
        footer: Item { width: 1; height: 24 }
        delegate: Item {
            id: rowItem
            required property var titles
            required property var watched
            required property int first
            width: ListView.view ? ListView.view.width : 0
            height: st.listShown ? listRow.height : page.tileHeight
            ContentListRow {
                id: listRow
                objectName: "collectionRow"
                flattened: true
                visible: st.listShown
                x: 16
                width: parent.width - 32
                entry: st.listShown ? rowItem.titles[0] : null
                rank: st.numbered ? rowItem.first + 1 : undefined
                remove: st.removable ? function () { st.remove(rowItem.first) } : null
                open: function () { st.open(rowItem.first) }
                dimmed: st.dimWatched && rowItem.watched[0] === true
                opacity: dimmed ? 0.35 : 1
                Behavior on opacity { NumberAnimation { duration: 200 } }
            }
            // One cell per column, kept while the row is reused for other
            // titles: scrolling rebinds cells instead of building new ones.
            Repeater {
                model: st.listShown ? 0 : page.columns
                WatchedDim {
                    id: cell
                    required property int index
                    readonly property var entry: index < rowItem.titles.length ? rowItem.titles[index] : null
                    objectName: "collectionCell"
                    visible: entry !== null
                    x: 16 + index * (page.tileWidth + 12)
                    width: page.tileWidth
                    height: page.tileHeight
                    dimmed: st.dimWatched && rowItem.watched[index] === true
                    ContentCard {
                        objectName: "collectionCard"
                        width: page.tileWidth
                        // Every poster of the grid asks for the 320-pixel image.
                        pixelRatio: page.tileWidth > 0 ? 320 / page.tileWidth : Screen.devicePixelRatio
                        desaturated: cell.dimmed
                        title: cell.entry ? cell.entry.title : ""
                        posterUrl: cell.entry ? cell.entry.posterUrl : ""
                        contentId: cell.entry && cell.entry.contentId !== 0 ? cell.entry.contentId : undefined
                        contentType: cell.entry ? cell.entry.contentType : ""
                        runtimeMinutes: cell.entry ? cell.entry.runtimeMinutes : undefined
                        rating: cell.entry ? cell.entry.rating : ""
                        year: cell.entry && cell.entry.year > 0 ? cell.entry.year : undefined
                        liveActionsOnHover: true
                        onTapped: st.open(rowItem.first + cell.index)
                    }
                    RemoveBadge {
                        visible: st.removable
                        x: page.tileWidth - width + 6
                        y: -6
                        tap: function () { st.remove(rowItem.first + cell.index) }
                    }
                }
            }
        }
    }

    Component {
        id: pageAbove
        Column {
            width: list.width

            BackRow {}

            Loader {
                objectName: "collectionHeader"
                x: 16
                width: parent.width - 32
                active: page.header !== null
                sourceComponent: page.header
            }

            // The title row (standard layout).
            Item {
                visible: !st.detailLayout
                x: 16
                width: parent.width - 32
                height: visible ? 24 + titleText.implicitHeight : 0
                Text {
                    id: titleText
                    objectName: "collectionTitle"
                    y: 24
                    width: Math.min(implicitWidth, parent.width - countLabel.implicitWidth - 10)
                    text: st.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppColors.text
                    font: AppTypography.headStyle(24, {weight: 700, letterSpacing: -0.5}).font
                }
                Text {
                    id: countLabel
                    objectName: "collectionCount"
                    anchors.baseline: titleText.baseline
                    x: titleText.width + 10
                    text: st.countText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(13, {weight: 500}).font
                }
            }

            // Detail layout: the bar and the count label come first.
            Item {
                visible: st.detailLayout && st.showBar
                width: parent.width
                height: visible ? detailBar.implicitHeight + 18 : 0
                WatchStatusBar {
                    id: detailBar
                    x: 16; y: 18
                    width: parent.width - 32
                    total: st.count
                    watched: st.watchedCount
                    status: st.status
                    dim: st.dimWatched
                    statusAction: function (s) { st.status = s }
                    dimAction: function (d) { st.dimWatched = d }
                }
            }
            Item {
                visible: st.detailLayout && st.countText.length > 0
                width: parent.width
                height: visible ? 18 + detailCount.implicitHeight : 0
                Text {
                    id: detailCount
                    objectName: "collectionDetailCount"
                    x: 16; y: 18
                    text: st.countText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(13, {weight: 500}).font
                }
            }

            // The control block.
            Column {
                x: 16
                width: parent.width - 32
                topPadding: 12
                spacing: 12
                Item {
                    visible: st.showToggle
                    width: parent.width
                    height: visible ? 36 : 0
                    ViewToggle {
                        anchors.right: parent.right
                        listView: st.listView
                        choose: function (flag) { st.setListView(flag) }
                    }
                }
                CollectionToolbar {
                    id: toolbar
                    visible: st.showFilters
                    width: parent.width
                    filters: st.filters
                    change: function (next) { st.filters = next }
                    genres: st.genres
                    collapsible: true
                    limitGenres: false
                }
            }

            // Standard layout: the bar below the controls.
            Item {
                visible: !st.detailLayout && st.showBar
                width: parent.width
                height: visible ? standardBar.implicitHeight + 16 : 0
                WatchStatusBar {
                    id: standardBar
                    x: 16; y: 16
                    width: parent.width - 32
                    total: st.count
                    watched: st.watchedCount
                    status: st.status
                    dim: st.dimWatched
                    statusAction: function (s) { st.status = s }
                    dimAction: function (d) { st.dimWatched = d }
                }
            }

            Item { width: 1; height: 20 }

            // Skeletons while the titles load.
            SkeletonShimmer {
                objectName: "collectionGridSkeleton"
                visible: !st.loaded && !st.failed && !st.listShown
                x: 16
                width: parent.width - 32
                height: visible ? 3 * (page.tileHeight + 20) - 20 : 0
                Repeater {
                    model: parent.visible ? 3 * page.columns : 0
                    SkeletonPosterCard {
                        required property int index
                        x: (index % page.columns) * (page.tileWidth + 12)
                        y: Math.floor(index / page.columns) * (page.tileHeight + 20)
                        width: page.tileWidth
                    }
                }
            }
            SkeletonShimmer {
                objectName: "collectionListSkeleton"
                visible: !st.loaded && !st.failed && st.listShown
                x: 16
                width: parent.width - 32
                height: visible ? 6 * (93.86666666666667 + 24) : 0
                Repeater {
                    model: parent.visible ? 6 : 0
                    Item {
                        required property int index
                        y: index * (93.86666666666667 + 24)
                        width: parent.width
                        height: 93.86666666666667 + 24
                        Skeleton { y: 12; width: 64; height: 93.86666666666667; radius: 10 }
                        Skeleton { x: 76; y: 12; width: 180; height: 14; radius: 4 }
                        Skeleton { x: 76; y: 34; width: 120; height: 11; radius: 4 }
                        Skeleton { x: 76; y: 55; width: parent.width - 76; height: 11; radius: 4 }
                        Skeleton { x: 76; y: 80; width: 150; height: 24; radius: 12 }
                    }
                }
            }

            // Messages: failure, empty, no match.
            Column {
                id: messages
                visible: st.messageTitle.length > 0
                width: parent.width
                topPadding: 40
                bottomPadding: 40
                spacing: 6
                Text {
                    objectName: "collectionMessageTitle"
                    x: 16
                    width: parent.width - 32
                    horizontalAlignment: Text.AlignHCenter
                    text: st.messageTitle
                    color: AppColors.text
                    font: AppTypography.headStyle(17, {weight: 600, letterSpacing: -0.3}).font
                }
                Text {
                    objectName: "collectionMessageBody"
                    x: 16
                    width: parent.width - 32
                    horizontalAlignment: Text.AlignHCenter
                    text: st.messageBody
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(14).font
                }
                // Empty while there is no message (see quiet_texts.h).
                Component.onCompleted: QuietTexts.settle(messages)
            }
        }
    }
}
