import QtQuick
import QtQuick.Controls
import Quorvane

// A home rail opened in full: back row, title and count, the sort menu or the
// filter toolbar, the watched-share bar, and a grid of cards or a list of
// rows. Cards that flew in from the rail stay at a rail card's width until
// the entrance has settled, then grow into their cells.
Rectangle {
    id: page
    objectName: "railExpandScreen"

    readonly property alias expandState: st
    readonly property real pageWidth: width
    // A view above the list (the person and studio pages).
    property Component header: null
    // Set when the page is pushed with a flight scope.
    property bool flying: false
    readonly property int columns: st.columnsFor(width)
    readonly property real cellWidth: st.cellWidthFor(width)
    readonly property real cardWidth: (flying && !st.started) || st.inFlight || st.closing ? 153.6 : cellWidth
    // The width the cards are drawn at: it grows over 220 ms after the
    // entrance and drops to a rail card's width at once on leaving.
    property real shownCardWidth: cardWidth
    onCardWidthChanged: {
        if (st.closing || !st.started) {
            widthMotion.stop()
            shownCardWidth = cardWidth
        } else {
            widthMotion.from = shownCardWidth
            widthMotion.to = cardWidth
            widthMotion.restart()
        }
    }
    NumberAnimation {
        id: widthMotion
        target: page
        property: "shownCardWidth"
        duration: 220
        easing.type: Easing.BezierSpline
        easing.bezierCurve: [0.2, 0.0, 0.0, 1.0, 1, 1]
    }
    readonly property real cellHeight: cellWidth * 22 / 15 + (st.showUpdateNote ? 108 : 84)
    // Every card asks for the poster size of a rail card.
    readonly property real posterRatio: shownCardWidth > 0
        ? Math.round(Screen.devicePixelRatio * 153.6) / shownCardWidth : Screen.devicePixelRatio

    color: AppColors.background

    RailExpandScreenState {
        id: st
        view: page
    }
    StackView.onActivated: st.settled()
    // Set by the flight layer when the page is popped with pictures flying
    // back: a listing's cards drop to a rail card's width at once, before
    // they fly (a page whose cards came from no rail keeps them).
    property bool flightLeaving: false
    onFlightLeavingChanged: if (st.heroScope.length > 0) st.closing = flightLeaving

    Flickable {
        id: scroller
        objectName: "railExpandScroll"
        anchors.fill: parent
        contentHeight: body.implicitHeight + 24
        boundsBehavior: Flickable.DragAndOvershootBounds
        clip: true

        Column {
            id: body
            width: scroller.width

            BackRow {}

            Loader {
                objectName: "collectionHeader"
                x: 16
                width: parent.width - 32
                active: page.header !== null
                sourceComponent: page.header
            }

            Item {
                x: 16
                width: parent.width - 32
                height: 24 + titleText.implicitHeight
                Text {
                    id: titleText
                    objectName: "railExpandTitle"
                    y: 24
                    width: Math.min(implicitWidth, parent.width - countText.implicitWidth - 10)
                    text: st.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppColors.text
                    font: AppTypography.headStyle(24, {weight: 700, letterSpacing: -0.5}).font
                }
                Text {
                    id: countText
                    objectName: "railExpandCount"
                    anchors.baseline: titleText.baseline
                    x: titleText.width + 10
                    text: st.countText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(13, {weight: 500}).font
                }
            }

            Item {
                visible: st.toolbar
                width: parent.width
                height: visible ? toolbarColumn.implicitHeight + 16 : 0
                Column {
                    id: toolbarColumn
                    x: 16; y: 16
                    width: parent.width - 32
                    spacing: 12
                    Item {
                        width: parent.width
                        height: 36
                        RailDropdown {
                            objectName: "railExpandSort"
                            visible: st.sortMenu
                            items: [{value: "Default", label: "Default"}, {value: "Rating", label: "Rating"},
                                    {value: "Year", label: "Year"}, {value: "Votes", label: "Votes"},
                                    {value: "Title", label: "Title"}, {value: "Runtime", label: "Runtime"}]
                            selected: st.filters.sort
                            change: function (value) { st.setSort(value) }
                        }
                        ViewToggle {
                            anchors.right: parent.right
                            listView: st.listView
                            choose: function (list) { st.listView = list }
                        }
                    }
                    CollectionToolbar {
                        visible: st.filterToolbar
                        filters: st.filters
                        change: function (next) { st.onFilters(next) }
                        genres: st.genres
                        collapsible: true
                        showOrder: false
                    }
                    Text {
                        objectName: "railExpandSortedNote"
                        visible: st.sortedNote.length > 0
                        text: st.sortedNote
                        color: AppColors.alpha(AppColors.muted, 0.8)
                        font: AppTypography.bodyStyle(12).font
                    }
                }
            }

            Item {
                visible: st.showWatchStatus && st.loadedCount > 0
                width: parent.width
                height: visible ? statusBar.implicitHeight + 16 : 0
                WatchStatusBar {
                    id: statusBar
                    x: 16; y: 16
                    width: parent.width - 32
                    total: st.total >= 0 ? st.total : st.loadedCount
                    watched: st.watchedCount
                    status: st.status
                    dim: st.dimWatched
                    statusAction: function (s) { st.status = s }
                    dimAction: function (d) { st.dimWatched = d }
                }
            }

            Item { width: 1; height: 20 }

            // Skeletons while the first page or a filtered listing loads.
            SkeletonShimmer {
                objectName: "railExpandSkeleton"
                visible: st.firstLoad || st.listingLoading
                x: 16
                width: parent.width - 32
                height: visible ? (st.listView ? 6 * 118 : 3 * (page.cellWidth * 22 / 15 + 84 + 20)) : 0
                Repeater {
                    model: st.listView ? 0 : page.columns * 3
                    SkeletonPosterCard {
                        required property int index
                        x: (index % page.columns) * (page.cellWidth + 12)
                        y: Math.floor(index / page.columns) * (page.cellWidth * 22 / 15 + 84 + 20)
                        width: page.cellWidth
                    }
                }
                Repeater {
                    model: st.listView ? 6 : 0
                    Item {
                        required property int index
                        y: index * 118
                        width: parent.width
                        height: 118
                        Skeleton { y: 12; width: 64; height: 93.87; radius: 10 }
                        Skeleton { x: 76; y: 24; width: 180; height: 14; radius: 4 }
                        Skeleton { x: 76; y: 46; width: 120; height: 11; radius: 4 }
                    }
                }
            }

            // Notes: empty, nothing matching, failed.
            Column {
                visible: !st.firstLoad && !st.listingLoading && st.noteTitle.length > 0
                width: parent.width
                topPadding: 40
                bottomPadding: 40
                spacing: 6
                Text {
                    objectName: "railExpandNoteTitle"
                    width: parent.width - 32; x: 16
                    horizontalAlignment: Text.AlignHCenter
                    text: st.noteTitle
                    color: AppColors.text
                    font: AppTypography.headStyle(17, {weight: 600, letterSpacing: -0.3}).font
                }
                Text {
                    objectName: "railExpandNoteDetail"
                    width: parent.width - 32; x: 16
                    horizontalAlignment: Text.AlignHCenter
                    text: st.noteDetail
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(14).font
                }
            }

            // The grid.
            Item {
                id: grid
                objectName: "railExpandGrid"
                visible: !st.listView && !st.firstLoad && !st.listingLoading && !st.failed
                x: 16
                width: parent.width - 32
                readonly property int rows: Math.ceil(st.visible.length / page.columns)
                height: visible ? Math.max(0, rows * (page.cellHeight + 20) - 20) : 0
                Repeater {
                    model: grid.visible ? st.visible : []
                    WatchedDim {
                        id: cell
                        required property var modelData
                        required property int index
                        objectName: "railExpandCell"
                        x: (index % page.columns) * (page.cellWidth + 12)
                        y: Math.floor(index / page.columns) * (page.cellHeight + 20)
                        width: page.cellWidth
                        height: page.cellHeight
                        dimmed: st.dimWatched && st.isWatched(modelData.contentId)
                        ContentCard {
                            objectName: "railExpandCard"
                            // Only the seed's cards are landing places of the rail's flight.
                            readonly property string flightTag: st.heroScope.length > 0 && st.seeded(cell.modelData.contentId)
                                                                ? "expand/" + st.heroScope + "/" + cell.modelData.contentId : ""
                            width: page.shownCardWidth
                            pixelRatio: page.posterRatio
                            title: cell.modelData.title
                            posterUrl: cell.modelData.posterUrl
                            contentId: cell.modelData.contentId
                            contentType: cell.modelData.contentType
                            runtimeMinutes: cell.modelData.runtimeMinutes
                            rating: cell.modelData.rating
                            year: cell.modelData.year > 0 ? cell.modelData.year : undefined
                            note: st.showUpdateNote ? cell.modelData.updateNote : ""
                            badge: st.showTypeBadge ? cell.modelData.typeLabel : ""
                            onTapped: st.open(cell.index)
                        }
                    }
                }
            }

            // The list.
            Column {
                objectName: "railExpandList"
                visible: st.listView && !st.firstLoad && !st.listingLoading && !st.failed
                x: 16
                width: parent.width - 32
                Repeater {
                    model: parent.visible ? st.visible : []
                    Tactile {
                        id: row
                        required property var modelData
                        required property int index
                        objectName: "railExpandRow"
                        width: parent.width
                        height: Math.max(rowPoster.height, rowText.implicitHeight) + 24
                        pressedScale: 0.985
                        tap: function () { st.open(row.index) }
                        opacity: st.dimWatched && st.isWatched(modelData.contentId) ? 0.4 : 1
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width; height: 1
                            color: AppColors.alpha(AppColors.outline, 0.6)
                        }
                        // The placeholder shows while the poster loads and when there is none.
                        Rectangle {
                            y: rowPoster.y
                            width: rowPoster.width; height: rowPoster.height
                            radius: 10
                            color: AppColors.placeholder
                        }
                        RoundedPicture {
                            id: rowPoster
                            y: 12
                            width: 64; height: 64 * 22 / 15
                            radius: 10
                            source: row.modelData.posterUrl.length > 0
                                    ? CdnImages.source(row.modelData.posterUrl, Math.round(153.6 * Screen.devicePixelRatio)) : ""
                            decodeWidth: Math.round(64 * Screen.devicePixelRatio)
                        }
                        Column {
                            id: rowText
                            x: 76; y: 12
                            width: parent.width - 76
                            spacing: 4
                            Text {
                                width: parent.width
                                text: (st.numbered ? (row.index + 1) + ". " : "") + row.modelData.title
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                color: AppColors.text
                                font: AppTypography.headStyle(15, {weight: 600, letterSpacing: -0.2}).font
                            }
                            Text {
                                width: parent.width
                                text: {
                                    const parts = []
                                    if (row.modelData.year > 0) parts.push(String(row.modelData.year))
                                    const rt = st.runtimeText(row.modelData.runtimeMinutes)
                                    if (rt.length > 0) parts.push(rt)
                                    parts.push(row.modelData.typeLabel.toUpperCase())
                                    return parts.join("  \u00b7  ")
                                }
                                elide: Text.ElideRight
                                color: AppColors.muted
                                font: AppTypography.bodyStyle(12, {weight: 500}).font
                            }
                            Text {
                                visible: st.showUpdateNote && text.length > 0
                                text: row.modelData.updateNote
                                textFormat: Text.PlainText
                                color: "#FBBF24"
                                font: AppTypography.bodyStyle(12, {weight: 600}).font
                            }
                            Text {
                                visible: text.length > 0
                                width: parent.width
                                text: row.modelData.plotSummary
                                textFormat: Text.PlainText
                                wrapMode: Text.WordWrap
                                maximumLineCount: 2
                                elide: Text.ElideRight
                                color: AppColors.muted
                                font: AppTypography.bodyStyle(13).font
                            }
                            Text {
                                visible: row.modelData.rating.length > 0
                                text: "\u2605 " + row.modelData.rating
                                color: AppColors.text
                                font: AppTypography.bodyStyle(13, {weight: 600}).font
                            }
                        }
                    }
                }
            }
        }
    }
}
