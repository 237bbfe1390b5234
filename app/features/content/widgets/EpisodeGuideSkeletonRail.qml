import QtQuick
import Quorvane

// The rail while its episodes come: one placeholder card per 276 px slot.
Item {
    id: root
    objectName: "guideSkeletonRail"
    property int count: 4
    implicitHeight: EpisodeGuideLayout.railHeight(DesktopShell.textScale)
    clip: true

    SkeletonShimmer {
        width: root.width
        height: root.height
        Repeater {
            model: root.count
            delegate: Item {
                objectName: "guideSkeletonCard"
                required property int index
                x: index * 276
                width: 264
                height: root.height
                Skeleton { width: 264; height: 148.5; radius: 12 }
                SkeletonLine { y: 148.5 + 8; width: 264; widthFactor: 0.72; lineHeight: 12 }
                SkeletonLine { y: 148.5 + 8 + 12 + 5; width: 264; widthFactor: 0.34; lineHeight: 10 }
            }
        }
    }
}
