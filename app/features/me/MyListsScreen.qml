import QtQuick
import Quorvane

// All of the user's own lists, 24 a page as the last screenful comes into
// view; "Create List" puts a new list first; a list deleted on its own page
// leaves this one.
Rectangle {
    id: page
    objectName: "myListsScreen"
    color: AppColors.background

    readonly property alias listsState: ls

    MyListsScreenState {
        id: ls
        view: page
        Component.onCompleted: start()
    }

    Flickable {
        id: scroller
        objectName: "myListsScroller"
        anchors.fill: parent
        contentHeight: column.height
        boundsBehavior: Flickable.DragOverBounds
        clip: true

        // The last screenful is in view; lists that do not fill the page
        // count as in view at any movement.
        function check() {
            ls.scrolled(contentY >= contentHeight - 2 * height)
        }
        onContentYChanged: check()

        Column {
            id: column
            width: scroller.width

            BackRow { }
            Item {
                x: 16
                width: parent.width - 32
                height: 64
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        text: "My Lists"
                        textFormat: Text.PlainText
                        color: AppColors.text
                        font: AppTypography.headStyle(26, {weight: 700}).font
                    }
                    Text {
                        objectName: "myListsTotal"
                        visible: ls.totalLine.length > 0
                        text: ls.totalLine
                        textFormat: Text.PlainText
                        color: AppColors.muted
                        font: AppTypography.headStyle(13, {weight: 500}).font
                    }
                }
                ToolbarButton {
                    objectName: "createListButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "plus"
                    label: "Create List"
                    active: true
                    tap: function () { ls.createList() }
                }
            }
            Item { width: 1; height: 8 }

            Text {
                objectName: "myListsEmpty"
                visible: ls.emptyLine.length > 0
                width: parent.width
                topPadding: 48
                bottomPadding: 48
                horizontalAlignment: Text.AlignHCenter
                text: ls.emptyLine
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.headStyle(15, {weight: 500}).font
            }

            Grid {
                id: grid
                x: 16
                readonly property real available: Math.min(1100, page.width - 32)
                readonly property int cols: Math.max(1, Math.floor((available + 16) / 340))
                readonly property real cellWidth: (available - (cols - 1) * 16) / cols
                columns: cols
                columnSpacing: 16
                rowSpacing: 16
                Repeater {
                    model: ls.cards
                    ListCard {
                        required property var modelData
                        required property int index
                        width: grid.cellWidth
                        height: grid.cellWidth / 2 + 182
                        item: modelData
                        onTapped: ls.openCard(index)
                    }
                }
            }
            Item {
                width: parent.width
                height: ls.loading ? 62 : 0
                BusySpinner {
                    objectName: "myListsSpinner"
                    anchors.centerIn: parent
                    visible: ls.loading
                    size: 22
                    color: AppColors.muted
                }
            }
            Item { width: 1; height: 24 }
        }
    }

    // A wheel turn on lists shorter than the page moves nothing; it still
    // asks for the next page (and retries after a failed first one).
    WheelHandler {
        objectName: "myListsWheel"
        target: null
        onWheel: function (event) {
            if (scroller.contentHeight <= scroller.height)
                ls.scrolled(true)
        }
    }
}
