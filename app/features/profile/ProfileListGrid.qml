import QtQuick
import Quorvane

// Lists in the profile's list grid: columns of at least 340 pixels with
// 20-pixel gaps, cells half as high as wide plus 182, each holding the
// list's card at its top. The grid grows with its content.
Grid {
    id: grid
    property var lists: []
    property var openList: null
    // What the grid's cards sit on (the profile's card frame).
    property color cornerColor: AppColors.surface
    readonly property int gridColumns: ProfileFormat.listColumns(width)
    readonly property real cellWidth: ProfileFormat.listCellWidth(width)
    readonly property real cellHeight: ProfileFormat.listCellHeight(width)
    columns: gridColumns
    columnSpacing: 20
    rowSpacing: 20
    Repeater {
        model: grid.lists
        Item {
            required property var modelData
            objectName: "profileListCell"
            width: grid.cellWidth
            height: grid.cellHeight
            ListCard {
                id: listCard
                objectName: "profileListCard"
                anchors.horizontalCenter: parent.horizontalCenter
                width: parent.width
                height: parent.height
                item: modelData
                cornerColor: grid.cornerColor
                onTapped: if (grid.openList) grid.openList(modelData.id, listCard)
            }
        }
    }
}
