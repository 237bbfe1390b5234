import QtQuick
import QtQuick.Controls
import Quorvane

// The public lists: the Collections tab, or a pushed page with its own back
// row when `pushed` is set. Its Franchises tab shows the franchise index in
// its place; the lists' choices stay while it does.
Item {
    id: page
    objectName: "listsScreen"
    property bool pushed: false
    readonly property alias listsState: ls

    ListsScreenState {
        id: ls
        view: page
    }
    Component.onCompleted: ls.start()

    Loader {
        objectName: "franchisesHolder"
        anchors.fill: parent
        active: ls.franchisesShown
        sourceComponent: FranchisesScreen {
            pushed: page.pushed
            showLists: function () { ls.franchisesShown = false }
        }
    }

    Flickable {
        id: scroller
        objectName: "listsScroller"
        visible: !ls.franchisesShown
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
                id: tabs
                x: 16
                width: parent.width - 32
                mode: "lists"
                caption: ls.caption
                chooseMode: function (m) { if (m === "franchises") ls.franchisesShown = true }
                reportSearch: function (q) { ls.search(q) }
                LiquidSelectPill {
                    id: typePill
                    objectName: "typePill"
                    options: ls.typeOptions
                    value: ls.type
                    padding: 12
                    choose: function (v) { ls.chooseType(v) }
                }
                LiquidSelectPill {
                    id: sortPill
                    objectName: "sortPill"
                    options: ls.sortOptions
                    value: ls.sort
                    padding: 12
                    choose: function (v) { ls.chooseSort(v) }
                }
                Item {
                    width: Math.max(0, tabs.width - 16 - 40 - typePill.width - sortPill.width)
                    height: 40
                }
                Tactile {
                    objectName: "newListButton"
                    width: 40; height: 40
                    pressedScale: 0.92
                    tap: function () { ls.createList() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "New list"
                    Rectangle { anchors.fill: parent; radius: 20; color: AppColors.text }
                    AppIcon { anchors.centerIn: parent; icon: "plus"; size: 18; strokeWidth: 2.2; color: AppColors.background }
                }
            }
            Item { width: 1; height: 20 }

            Item {
                id: content
                x: 16
                width: parent.width - 32
                height: ls.phase === "shown" ? grid.contentHeight
                        : ls.phase === "loading" ? skeleton.height : empty.height
                readonly property int columns: ls.columnsFor(width)
                readonly property real cellWidth: ls.cellWidthFor(width)
                readonly property real cellHeight: ls.cellHeightFor(cellWidth)

                SkeletonShimmer {
                    id: skeleton
                    objectName: "listsSkeleton"
                    visible: ls.phase === "loading"
                    width: parent.width
                    height: skeletonColumn.height
                    Column {
                        id: skeletonColumn
                        width: Math.min(parent.width, 600)
                        spacing: 20
                        Repeater {
                            model: 3
                            Column {
                                width: parent.width
                                Skeleton { width: parent.width; height: width / 2; radius: 16 }
                                Item { width: 1; height: 12 }
                                SkeletonLine { widthFactor: 0.5; lineHeight: 14 }
                                Item { width: 1; height: 7 }
                                SkeletonLine { widthFactor: 0.85; lineHeight: 12 }
                                Item { width: 1; height: 7 }
                                SkeletonLine { widthFactor: 0.35; lineHeight: 11 }
                            }
                        }
                    }
                }
                CollectionsEmptyState {
                    id: empty
                    visible: ls.phase === "failed" || ls.phase === "empty"
                    Text {
                        objectName: "listsMessage"
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: ls.phase === "failed" ? "Couldn't load lists. Check your connection and try again."
                                                    : "No lists matched."
                        textFormat: Text.PlainText
                        color: AppColors.muted
                        font.family: "Urbanist"
                        font.pixelSize: 14
                    }
                }
                GridView {
                    id: grid
                    objectName: "listsGrid"
                    visible: ls.phase === "shown"
                    width: parent.width + 20
                    height: contentHeight
                    interactive: false
                    cellWidth: content.cellWidth + 20
                    cellHeight: content.cellHeight + 20
                    model: ls.cards
                    delegate: Item {
                        required property var modelData
                        width: content.cellWidth
                        height: content.cellHeight
                        ListCard {
                            width: parent.width
                            height: parent.height - 44
                            item: modelData
                            onTapped: ls.openCard(modelData.id)
                        }
                        ListOwnerRow {
                            y: parent.height - 44
                            width: parent.width
                            item: modelData
                            vote: function (v) { ls.vote(modelData.id, v) }
                            openOwner: function () { ls.openOwner(modelData.id) }
                        }
                    }
                }
            }
            Item { width: 1; height: page.pushed ? 40 : DockMetrics.clearance }
        }
    }
}
