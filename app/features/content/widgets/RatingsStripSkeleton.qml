import QtQuick
import Quorvane

Column {
    SkeletonBox { width: 120; height: 11; radius: 5 }
    Item { width: 1; height: 20 }
    Row {
        spacing: 12
        SkeletonBox { width: 170; height: 116; radius: 16 }
        SkeletonBox { width: 170; height: 116; radius: 16 }
    }
}
