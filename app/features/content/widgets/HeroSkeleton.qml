import QtQuick
import Quorvane

// The hero picture while nothing is known yet.
SkeletonShimmer {
    objectName: "heroSkeleton"
    SkeletonBox {
        width: parent ? parent.width : 0
        height: parent ? parent.height : 0
    }
}
