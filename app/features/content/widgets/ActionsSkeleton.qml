import QtQuick
import Quorvane

// Three pills over five tiles.
Column {
    id: root
    property bool wide
    readonly property real barWidth: wide ? Math.min(width, 576) : width
    spacing: 10
    Row {
        spacing: 6
        Repeater {
            model: 3
            SkeletonBox { width: (root.barWidth - 12) / 3; height: 44; radius: 22 }
        }
    }
    Row {
        spacing: 8
        Repeater {
            model: 5
            SkeletonBox { width: (root.barWidth - 32) / 5; height: 58; radius: 16 }
        }
    }
}
