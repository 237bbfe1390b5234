import QtQuick
import Quorvane

// The "Created" block: the "My Lists" card while the first page loads or when
// there are none; else the first lists as cards, "Show more" and "Show all"
// while fewer are shown than the total, and the count line.
Column {
    id: block
    objectName: "myListsBlock"

    property MeScreenState meState: null
    readonly property alias blockState: bs

    spacing: 14

    MyListsBlockState {
        id: bs
        screen: block.meState
        view: block
    }

    MeRowCard {
        objectName: "myListsPlaceholder"
        visible: !bs.loaded || bs.cards.length === 0
        width: block.width
        big: true
        icon: "stack"
        title: "My Lists"
        subtitle: bs.loaded ? "You haven't made a list yet" : "Loading…"
    }

    Grid {
        id: grid
        visible: bs.loaded && bs.cards.length > 0
        readonly property int cols: Math.max(1, Math.floor((block.width + 14) / 340))
        readonly property real cellWidth: (block.width - (cols - 1) * 14) / cols
        columns: cols
        columnSpacing: 14
        rowSpacing: 14
        Repeater {
            model: grid.visible ? bs.cards : []
            ListCard {
                required property var modelData
                required property int index
                width: grid.cellWidth
                height: grid.cellWidth / 2 + 182
                item: modelData
                onTapped: bs.openCard(index)
            }
        }
    }

    Row {
        visible: bs.loaded && bs.moreButtons
        width: block.width
        spacing: 10
        MoreButton {
            objectName: "myListsShowMore"
            width: (block.width - 10) / 2
            label: bs.loading ? "Loading…" : "Show more"
            tap: function () { bs.showMore() }
        }
        MoreButton {
            objectName: "myListsShowAll"
            width: (block.width - 10) / 2
            accent: true
            label: "Show all " + bs.total
            tap: function () { bs.showAll() }
        }
    }

    Text {
        objectName: "myListsCount"
        visible: bs.loaded && bs.cards.length > 0
        width: block.width
        topPadding: -10
        horizontalAlignment: Text.AlignRight
        text: bs.countLine
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.headStyle(12.5, {weight: 500}).font
    }
}
