import QtQuick
import QtQuick.Controls
import Quorvane

// The franchise index: every franchise in the day's order or another, searched
// locally, each card with its watched progress and save button. In the
// Collections tab `showLists` switches back to the lists; pushed from home
// the Lists tab puts the lists page in its place.
Item {
    id: page
    objectName: "franchisesScreen"
    property bool pushed: false
    property var featuredSlugs: []
    property var showLists: null
    readonly property alias franchisesState: fs

    FranchisesScreenState {
        id: fs
        view: page
        featuredSlugs: page.featuredSlugs
    }
    Component.onCompleted: fs.start()

    Flickable {
        id: scroller
        objectName: "franchisesScroller"
        anchors.fill: parent
        contentHeight: body.height
        boundsBehavior: Flickable.DragAndOvershootBounds
        clip: true
        ScrollBar.vertical: ScrollBar {}

        Column {
            id: body
            width: scroller.width
            BackRow { visible: page.pushed; height: page.pushed ? 56 : 0 }
            Item { width: 1; height: page.pushed ? 20 : 12 }
            CollectionsTabs {
                x: 16
                width: parent.width - 32
                mode: "franchises"
                caption: fs.caption
                chooseMode: function (m) {
                    if (m !== "lists")
                        return
                    if (page.showLists)
                        page.showLists()
                    else
                        fs.showLists()
                }
                reportSearch: function (q) { fs.search(q) }
                LiquidSelectPill {
                    objectName: "franchiseSortPill"
                    options: fs.sortOptions
                    value: fs.sort
                    padding: 14
                    choose: function (v) { fs.sort = v }
                }
            }
            Item { width: 1; height: 20 }
            Item {
                // Not "content": the cards (Tactile) have a property of that
                // name, which their bindings would read instead.
                id: cardArea
                x: 16
                width: parent.width - 32
                readonly property int columns: fs.columnsFor(width)
                readonly property real cellWidth: (width - (columns - 1) * 16) / columns
                height: fs.phase === "shown" ? grid.contentHeight
                        : fs.phase === "loading" ? skeleton.height : empty.height

                SkeletonShimmer {
                    id: skeleton
                    objectName: "franchisesSkeleton"
                    visible: fs.phase === "loading"
                    width: parent.width
                    height: 4 * 132 + 3 * 16
                    Column {
                        width: parent.width
                        spacing: 16
                        Repeater {
                            model: 4
                            Skeleton { width: parent.width; height: 132; radius: 18 }
                        }
                    }
                }
                CollectionsEmptyState {
                    id: empty
                    visible: fs.phase === "failed" || fs.phase === "empty"
                    Column {
                        width: parent.width
                        spacing: 10
                        Text {
                            objectName: "franchisesMessage"
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: fs.phase === "failed" ? "Couldn't load the franchise index."
                                  : fs.query.length === 0 ? "No franchises yet"
                                  : "No franchise here matched “" + fs.query + "”."
                            textFormat: Text.PlainText
                            color: fs.phase === "failed" ? AppColors.muted : AppColors.text
                            font: AppTypography.bodyStyle(15, {weight: 600}).font
                        }
                        Text {
                            objectName: "franchisesHint"
                            visible: fs.phase === "empty" && fs.query.length > 0
                            width: Math.min(parent.width, 448)
                            anchors.horizontalCenter: parent.horizontalCenter
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            textFormat: Text.StyledText
                            text: "This looks at franchise names, descriptions and only the first few titles previewed on each card — not every title inside them. Try the franchise name itself, or <u>search all titles for “"
                                  + fs.query.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;") + "”</u>."
                            color: AppColors.muted
                            font: AppTypography.bodyStyle(13).font
                        }
                    }
                }
                GridView {
                    id: grid
                    objectName: "franchisesGrid"
                    visible: fs.phase === "shown"
                    width: parent.width + 16
                    height: contentHeight
                    interactive: false
                    cellWidth: cardArea.cellWidth + 16
                    cellHeight: 132 + 16
                    model: fs.cards
                    delegate: FranchiseCard {
                        required property var modelData
                        objectName: "franchiseCard"
                        width: cardArea.cellWidth
                        franchise: modelData
                        watchedCount: modelData.watchedCount === null ? undefined : modelData.watchedCount
                        saved: modelData.saved
                        save: modelData.canSave ? function () { fs.toggleSave(modelData.slug) } : null
                        onTapped: fs.openCard(modelData.slug)
                    }
                }
            }
            Item { width: 1; height: page.pushed ? 40 : DockMetrics.clearance }
        }
    }
}
