import QtQuick
import Quorvane

// Placeholder rows of the compact guide, optionally under three chip pills.
SkeletonShimmer {
    id: root
    objectName: "guideRowsSkeleton"
    property int count: 6
    property bool withChips: false

    implicitHeight: column.implicitHeight
    Column {
        id: column
        width: root.width
        Row {
            visible: root.withChips
            spacing: 8
            Repeater {
                model: 3
                delegate: Skeleton { width: 92; height: 34; radius: 17 }
            }
        }
        Item { visible: root.withChips; width: 1; height: 14 }
        Repeater {
            model: root.count
            delegate: Item {
                objectName: "guideSkeletonRow"
                width: column.width
                height: 17 + 13 + 17
                Skeleton { y: 17; width: 18; height: 13; radius: 8 }
                Skeleton { x: 30; y: 17; width: Math.max(0, column.width - 30 - 12 - 36); height: 13; radius: 8 }
                Skeleton { x: column.width - 36; y: 18; width: 36; height: 11; radius: 8 }
            }
        }
    }
}
