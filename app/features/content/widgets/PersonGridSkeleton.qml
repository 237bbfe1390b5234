import QtQuick
import Quorvane

Flow {
    id: root
    property int count: 4
    property bool wide
    readonly property var layout: DetailLayout.personGrid(width, wide, count, 0)
    spacing: 12
    Repeater {
        model: root.count
        Column {
            width: root.layout.cardWidth
            SkeletonBox { width: parent.width; height: parent.width; radius: 24 }
            Item { width: 1; height: 8 }
            SkeletonBox { width: parent.width * 0.85; height: 12; radius: 6 }
            Item { width: 1; height: 7 }
            SkeletonBox { width: parent.width * 0.5; height: 10; radius: 5 }
        }
    }
}
