import QtQuick
import Quorvane

// The picker's loading placeholder in the shape of its chip sections and
// file rows, under one shimmer.
SkeletonShimmer {
    id: root
    objectName: "downloadSheetSkeleton"
    width: parent ? parent.width : 0
    height: column.implicitHeight

    Column {
        id: column
        x: 20
        width: root.width - 40
        topPadding: 6
        bottomPadding: 12
        spacing: 8
        Skeleton { width: 60; height: 11; radius: 5.5 }
        Row {
            spacing: 8
            Skeleton { width: 110; height: 40; radius: 20 }
            Skeleton { width: 96; height: 40; radius: 20 }
        }
        Item { width: 1; height: 6 }
        Skeleton { width: 76; height: 11; radius: 5.5 }
        Row {
            spacing: 8
            Repeater {
                model: 3
                Skeleton { width: 88; height: 40; radius: 20 }
            }
        }
        Item { width: 1; height: 6 }
        Repeater {
            model: 4
            DownloadQualityRowSkeleton { width: column.width }
        }
    }
}
