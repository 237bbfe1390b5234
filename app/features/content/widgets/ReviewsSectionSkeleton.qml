import QtQuick
import Quorvane

SkeletonShimmer {
    id: root
    objectName: "reviewsSkeleton"
    height: section.height
    SectionSkeleton {
        id: section
        width: root.width
        ReviewsSkeleton { width: parent.width; reviews: 2 }
    }
}
