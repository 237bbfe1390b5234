import QtQuick
import Quorvane

// The "More like this" placeholder grid.
Column {
    id: root
    property int minCards: 6
    readonly property int columns: DetailLayout.similarColumns(width)
    readonly property real cardWidth: (width - (columns - 1) * 16) / columns
    Row {
        spacing: 8
        SkeletonBox { width: 4; height: 20; radius: 2 }
        SkeletonBox { width: 130; height: 16; radius: 8; anchors.verticalCenter: parent.verticalCenter }
    }
    Item { width: 1; height: 24 }
    Grid {
        columns: root.columns
        columnSpacing: 16
        rowSpacing: 20
        Repeater {
            model: Math.max(2 * root.columns, root.minCards)
            SkeletonPosterCard { width: root.cardWidth }
        }
    }
}
