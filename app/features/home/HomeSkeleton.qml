import QtQuick
import Quorvane

// The feed while its first answer is outstanding. The first two rails fill a
// window of ordinary height and are made with the feed; the ones below them
// are made in the frames after, so that they never hold up the first one.
Column {
    id: root
    objectName: "homeSkeleton"
    width: parent ? parent.width : 0

    // Never of zero height: the column leaves an empty item where it was
    // and would draw its rails over the first ones until the next layout.
    component LaterPart: LaterLoader {
        width: root.width
        height: item ? item.implicitHeight : 1
    }

    RailHeading { width: root.width; title: "Trending" }
    Item { width: 1; height: 14 }
    TrendingSkeletonRail { width: root.width }
    Item { width: 1; height: 30 }
    PosterRailSkeleton { width: root.width; title: "Latest"; tallCards: true }
    Item { width: 1; height: 30 }
    LaterPart {
        sourceComponent: Column {
            width: root.width
            PosterRailSkeleton { width: root.width; title: "Your Next Watch" }
            Item { width: 1; height: 30 }
            PosterRailSkeleton { width: root.width; title: "Top Rated" }
            Item { width: 1; height: 30 }
            PosterRailSkeleton { width: root.width; title: "Best of" }
            Item { width: 1; height: 30 }
        }
    }
    LaterPart {
        sourceComponent: Column {
            width: root.width
            RailHeading { width: root.width; title: "Featured Franchises" }
            Item { width: 1; height: 14 }
            SkeletonShimmer {
                width: root.width
                height: 132
                clip: true
                Row {
                    x: 16
                    spacing: 14
                    Skeleton { width: 320; height: 132; radius: 18.4 }
                    Skeleton { width: 320; height: 132; radius: 18.4 }
                }
            }
            Item { width: 1; height: 30 }
            PosterRailSkeleton { width: root.width }
            Item { width: 1; height: 30 }
            PosterRailSkeleton { width: root.width }
            Item { width: 1; height: 30 }
        }
    }
}
