import QtQuick
import Quorvane

// A placeholder shaped like an activity row: a round face, two lines whose
// widths differ between even and odd rows, and a poster at the right.
Item {
    id: root
    property int index: 0
    readonly property bool even: index % 2 === 0

    width: parent ? parent.width : 0
    height: 80

    Skeleton {
        x: 16
        y: 16
        width: 40
        height: 40
        radius: 20
    }
    Column {
        x: 16 + 40 + 12
        width: root.width - x - 16 - 38 - 16
        y: 22
        spacing: 10
        SkeletonLine { widthFactor: root.even ? 0.62 : 0.44; lineHeight: 12 }
        SkeletonLine { widthFactor: root.even ? 0.30 : 0.38; lineHeight: 10 }
    }
    Skeleton {
        x: root.width - 16 - 38
        y: 12
        width: 38
        height: 56
        radius: 6
    }
}
