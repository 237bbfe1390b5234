import QtQuick
import Quorvane

// The placeholder strip of a poster rail.
SkeletonShimmer {
    id: root
    property bool tallCards: false
    property int count: 6
    width: parent ? parent.width : 0
    height: HomeMetrics.railHeightFor(tallCards)
    clip: true
    Row {
        x: 16
        spacing: 10
        Repeater {
            model: root.count
            delegate: SkeletonPosterCard {
                width: 153.6
                extraLine: root.tallCards
            }
        }
    }
}
