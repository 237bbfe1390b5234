import QtQuick
import Quorvane

// A rail heading (or a placeholder line) over a placeholder strip.
Column {
    id: root
    property string title
    property bool tallCards: false
    width: parent ? parent.width : 0

    RailHeading {
        visible: root.title.length > 0
        width: root.width
        title: root.title
    }
    SkeletonShimmer {
        visible: root.title.length === 0
        width: root.width
        height: 16
        Skeleton { x: 16; width: 170; height: 16; radius: 6 }
    }
    Item { width: 1; height: 14 }
    SkeletonRail {
        width: root.width
        tallCards: root.tallCards
        count: 6
    }
}
