import QtQuick
import Quorvane

Column {
    id: root
    property int reviews: 2
    SkeletonBox { width: root.width; height: 52; radius: 4 }
    Item { width: 1; height: 20 }
    SkeletonBox { width: root.width; height: 160; radius: 20 }
    Item { width: 1; height: 12 }
    SkeletonBox { width: root.width; height: 200; radius: 20 }
    Repeater {
        model: root.reviews
        Column {
            Item { width: 1; height: 12 }
            SkeletonBox { width: root.width; height: 148; radius: 16 }
        }
    }
}
