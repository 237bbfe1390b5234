import QtQuick
import Quorvane

// The catalogue browser: the filter toolbar over one capped page of titles
// that the service filters and sorts.
Rectangle {
    id: page
    objectName: "browseScreen"

    readonly property alias browseState: st
    readonly property int columns: st.columnsFor(width)
    readonly property real cardWidth: st.cardWidthFor(width)
    readonly property real cellHeight: cardWidth / 0.6818181818181818 + 92

    color: AppColors.background

    BrowseScreenState {
        id: st
        view: page
    }

    Flickable {
        id: scroller
        objectName: "browseScroll"
        anchors.fill: parent
        contentHeight: body.implicitHeight + 24
        boundsBehavior: Flickable.DragAndOvershootBounds
        clip: true

        Column {
            id: body
            width: scroller.width
            spacing: 0

            BackRow {}

            Item {
                x: 16
                width: parent.width - 32
                height: 52
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "Browse"
                    color: AppColors.text
                    font: AppTypography.headStyle(26, {weight: 700, letterSpacing: -0.5}).font
                }
                ToolbarButton {
                    objectName: "browseFiltersButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon: [["path", {d: "M4 7H14M18 7H20M4 17H8M12 17H20", stroke: "currentColor"}],
                           ["circle", {cx: "16", cy: "7", r: "2", stroke: "currentColor"}],
                           ["circle", {cx: "10", cy: "17", r: "2", stroke: "currentColor"}]]
                    label: "Filters"
                    active: st.activeCount > 0
                    badge: st.activeCount >= 1 ? String(st.activeCount) : ""
                    chevron: true
                    chevronUp: st.filtersOpen
                    tap: function () { st.filtersOpen = !st.filtersOpen }
                }
            }

            Text {
                objectName: "browseCount"
                visible: text.length > 0
                x: 16
                height: visible ? 28 : 0
                verticalAlignment: Text.AlignVCenter
                text: st.countText
                color: AppColors.muted
                font: AppTypography.bodyStyle(13, {weight: 500}).font
            }

            Item {
                visible: st.filtersOpen
                width: parent.width
                height: visible ? toolbar.implicitHeight + 16 : 0
                CollectionToolbar {
                    id: toolbar
                    x: 16; y: 8
                    width: parent.width - 32
                    filters: st.filters
                    change: function (next) { st.onFilters(next) }
                    genres: st.genres
                    collapsible: false
                    limitGenres: true
                }
            }

            Item { width: 1; height: 12 }

            SkeletonShimmer {
                objectName: "browseSkeleton"
                visible: st.loading
                x: 16
                width: parent.width - 32
                height: visible ? 2 * (page.cardWidth / 0.6818181818181818 + 22 + 20) : 0
                Repeater {
                    model: st.loading ? 2 * page.columns : 0
                    Item {
                        required property int index
                        x: (index % page.columns) * (page.cardWidth + 12)
                        y: Math.floor(index / page.columns) * (page.cardWidth / 0.6818181818181818 + 22 + 20)
                        width: page.cardWidth
                        Skeleton { width: page.cardWidth; height: page.cardWidth / 0.6818181818181818; radius: 8 }
                        Skeleton { y: page.cardWidth / 0.6818181818181818 + 10; width: page.cardWidth * 0.8; height: 12; radius: 4 }
                    }
                }
            }

            Column {
                visible: st.messageTitle.length > 0
                width: parent.width
                topPadding: 48
                bottomPadding: 48
                spacing: 0
                NavIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    mark: "browse"; size: 40; stroke: 1.4
                    opacity: 0.5
                    color: st.failed ? AppColors.danger : AppColors.muted
                }
                Item { width: 1; height: 20 }
                Text {
                    objectName: "browseMessageTitle"
                    width: parent.width - 32; x: 16
                    horizontalAlignment: Text.AlignHCenter
                    text: st.messageTitle
                    color: AppColors.text
                    font: AppTypography.headStyle(20, {weight: 600}).font
                }
                Item { width: 1; height: 8 }
                Text {
                    objectName: "browseMessageDetail"
                    width: parent.width - 32; x: 16
                    horizontalAlignment: Text.AlignHCenter
                    text: st.messageDetail
                    lineHeight: 1.5
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(14).font
                }
                Item { width: 1; height: st.failed ? 16 : 0 }
                Tactile {
                    objectName: "browseRetry"
                    visible: st.failed
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: 96; height: 38
                    tap: function () { st.retry() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Retry"
                    Rectangle {
                        anchors.fill: parent
                        radius: 19
                        color: "transparent"
                        border.width: 1
                        border.color: AppColors.outline
                    }
                    Text {
                        anchors.centerIn: parent
                        text: "Retry"
                        color: AppColors.text
                        font: AppTypography.bodyStyle(14, {weight: 600}).font
                    }
                }
            }

            Item {
                id: grid
                objectName: "browseGrid"
                visible: !st.loading && st.shownCount > 0
                x: 16
                width: parent.width - 32
                height: visible ? Math.ceil(st.shownCount / page.columns) * (page.cellHeight + 20) - 20 : 0
                Repeater {
                    model: grid.visible ? st.shown : []
                    ContentCard {
                        id: card
                        required property var modelData
                        required property int index
                        objectName: "browseCard"
                        x: (index % page.columns) * (page.cardWidth + 12)
                        y: Math.floor(index / page.columns) * (page.cellHeight + 20)
                        width: page.cardWidth
                        title: modelData.title
                        posterUrl: modelData.posterUrl
                        contentId: modelData.contentId
                        contentType: modelData.contentType
                        runtimeMinutes: modelData.runtimeMinutes
                        rating: modelData.rating
                        year: modelData.year > 0 ? modelData.year : undefined
                        onTapped: st.open(card.index)
                    }
                }
            }
        }
    }
}
