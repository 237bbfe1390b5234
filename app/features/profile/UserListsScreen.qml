import QtQuick
import Quorvane

// Every public list of one profile: the back row, the handle with the
// count, then the lists in the profile's list grid. Rows are built as they
// come into view (and one screen beyond), so hundreds of lists stay light.
Item {
    id: page
    objectName: "userListsScreen"
    property string title: ""
    property var lists: []
    // Whoever opens a list: an object with openList(id, item).
    property var profileState: null

    readonly property real gridWidth: Math.min(width - 40, 1100)
    readonly property int columns: ProfileFormat.listColumns(gridWidth)
    readonly property real cellWidth: ProfileFormat.listCellWidth(gridWidth)
    readonly property real cellHeight: ProfileFormat.listCellHeight(gridWidth)
    readonly property int rowCount: Math.ceil(lists.length / columns)

    ListView {
        id: rows
        objectName: "userListsView"
        anchors.fill: parent
        boundsBehavior: Flickable.DragAndOvershootBounds
        // A quarter of a screen above and below: with the rows the view
        // holds at its edges, and those kept for reuse, at most the rows in
        // view plus one screen are alive.
        cacheBuffer: Math.max(0, Math.round(height / 4))
        // Rows leaving the view are filled again with the next lists instead
        // of being built from nothing while scrolling.
        reuseItems: true
        spacing: 20
        model: page.rowCount
        header: Column {
            x: (rows.width - page.gridWidth) / 2
            width: page.gridWidth
            bottomPadding: 16
            BackRow { x: -16; width: parent.width + 16 }
            Row {
                width: parent.width
                spacing: 10
                Text {
                    id: heading
                    objectName: "userListsTitle"
                    width: Math.min(implicitWidth, parent.width - count.implicitWidth - 10)
                    text: page.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppColors.text
                    font: AppTypography.headStyle(24, {weight: 700}).font
                }
                Text {
                    id: count
                    objectName: "userListsCount"
                    anchors.baseline: heading.baseline
                    text: ProfileFormat.listsCountText(page.lists.length)
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(14).font
                }
            }
        }
        footer: Item { width: 1; height: 40 }
        delegate: Row {
            id: rowItem
            required property int index
            x: (rows.width - page.gridWidth) / 2
            width: page.gridWidth
            height: page.cellHeight
            spacing: 20
            Repeater {
                model: Math.max(0, Math.min(page.columns, page.lists.length - rowItem.index * page.columns))
                Item {
                    required property int index
                    readonly property var entry: page.lists[rowItem.index * page.columns + index]
                    objectName: "userListsCell"
                    width: page.cellWidth
                    height: page.cellHeight
                    ListCard {
                        id: listCard
                        objectName: "userListsCard"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: parent.width
                        height: parent.height
                        item: parent.entry
                        onTapped: if (page.profileState) page.profileState.openList(parent.entry.id, listCard)
                    }
                }
            }
        }
    }
}
