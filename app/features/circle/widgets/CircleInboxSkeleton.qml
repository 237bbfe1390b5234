import QtQuick
import Quorvane

// The inbox while nothing is known yet: eight rows shaped like circle rows,
// their line widths alternating from row to row, under the shared shimmer.
SkeletonShimmer {
    id: root
    objectName: "circlesSkeleton"
    clip: true

    Column {
        width: root.width
        Repeater {
            model: 8
            Item {
                required property int index
                width: root.width
                height: 66
                Skeleton {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: 46
                    height: 46
                    radius: 23
                }
                Column {
                    x: 16 + 46 + 12
                    width: parent.width - x - 16
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 9
                    SkeletonLine { widthFactor: index % 2 === 0 ? 0.55 : 0.4; lineHeight: 12 }
                    SkeletonLine { widthFactor: index % 2 === 0 ? 0.75 : 0.62; lineHeight: 10 }
                }
            }
        }
    }
}
