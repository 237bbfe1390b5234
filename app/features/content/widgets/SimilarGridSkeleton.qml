import QtQuick
import Quorvane

SkeletonShimmer {
    id: root
    height: grid.height
    SimilarGrid {
        id: grid
        width: root.width
        minCards: 6
    }
}
