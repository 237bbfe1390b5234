import QtQuick
import Quorvane

// The lede placeholder on the wide hero stage.
SkeletonShimmer {
    id: root
    property string title
    property bool wide: true
    width: parent ? parent.width : 0
    height: lede.height
    LedeSkeleton {
        id: lede
        width: root.width
        title: root.title
        wide: root.wide
    }
}
