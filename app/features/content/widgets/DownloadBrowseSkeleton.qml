import QtQuick
import Quorvane

// The folder rows' placeholder while a folder loads: three shimmering bars.
SkeletonShimmer {
    id: root
    objectName: "browseSkeleton"
    height: column.implicitHeight

    Column {
        id: column
        width: root.width
        spacing: 8
        Repeater {
            model: 3
            Skeleton { width: column.width; height: 64; radius: 14 }
        }
    }
}
