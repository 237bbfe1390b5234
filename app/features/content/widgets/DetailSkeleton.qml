import QtQuick
import Quorvane

// The page body while the title record loads.
SkeletonShimmer {
    id: root
    objectName: "detailSkeleton"
    property string title
    property bool stage
    property bool wide
    height: column.height
    Column {
        id: column
        width: root.width
        LedeSkeleton {
            visible: !root.stage
            width: parent.width
            title: root.title
            wide: root.wide
        }
        ActionsSkeleton {
            visible: root.stage
            width: parent.width
            wide: root.wide
        }
        CreditsSkeleton { width: parent.width; wide: root.wide }
        Item { width: 1; height: 40 }
        RatingsStripSkeleton { width: parent.width }
        Item { width: 1; height: 40 }
        SectionSkeleton {
            width: parent.width
            ReviewsSkeleton { width: parent.width; reviews: 2 }
        }
        Item { width: 1; height: 64 }
        SimilarGrid { width: parent.width; minCards: 6 }
        Item { width: 1; height: 32 }
    }
}
