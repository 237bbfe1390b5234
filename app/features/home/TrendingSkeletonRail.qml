import QtQuick
import Quorvane

// The placeholder of the trending rail: the hero's block and two cards
// (desktop), or three trending cards (compact).
SkeletonShimmer {
    id: root
    width: parent ? parent.width : 0
    readonly property real heroWidth: HomeMetrics.heroWidthFor(width)
    readonly property real compactWidth: (width - 32) * 0.88
    height: DesktopShell.wide ? (heroWidth - 18) * 10 / 16 + 18 : compactWidth * 10 / 16
    clip: true

    Row {
        x: 16
        spacing: 12
        Repeater {
            model: 3
            delegate: Skeleton {
                required property int index
                width: DesktopShell.wide ? (index === 0 ? root.heroWidth : 280) : root.compactWidth
                height: DesktopShell.wide ? (index === 0 ? root.height : 181.75) : root.height
                radius: DesktopShell.wide ? 26 : 18
            }
        }
    }
}
