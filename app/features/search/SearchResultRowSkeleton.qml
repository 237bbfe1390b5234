import QtQuick
import Quorvane

// The loading placeholder of one search result row.
SkeletonShimmer {
    id: root
    objectName: "searchRowSkeleton"
    width: parent ? parent.width : 0
    height: 100

    Skeleton { x: 10; y: 10; width: 64; height: 80; radius: 10 }
    Column {
        x: 86
        y: 10
        width: root.width - 96
        spacing: 10
        SkeletonLine { widthFactor: 0.7; lineHeight: 14 }
        Row {
            spacing: 6
            Skeleton { width: 52; height: 18; radius: 9 }
            Skeleton { width: 34; height: 12; radius: 6; anchors.verticalCenter: parent.verticalCenter }
            Skeleton { width: 48; height: 12; radius: 6; anchors.verticalCenter: parent.verticalCenter }
        }
    }
}
