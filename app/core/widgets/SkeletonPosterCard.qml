import QtQuick
import Quorvane

// The placeholder of a content card: the poster (15:22, corners 14), two
// text lines (three with `extraLine`) and the two meta chips.
Column {
    id: root

    property bool extraLine: false

    width: 120

    Skeleton {
        objectName: "posterShape"
        width: root.width
        height: root.width * 22 / 15
        radius: 14
    }
    Item { width: 1; height: 8 }
    SkeletonLine { objectName: "titleLine"; widthFactor: 0.92; lineHeight: 12 }
    Item { width: 1; height: 7 }
    SkeletonLine { widthFactor: 0.55; lineHeight: 12 }
    Item { width: 1; height: 7; visible: root.extraLine }
    SkeletonLine { objectName: "extraLine"; visible: root.extraLine; widthFactor: 0.4; lineHeight: 11 }
    Item { width: 1; height: 10 }
    Row {
        spacing: 6
        Skeleton { width: 46; height: 20; radius: 10 }
        Skeleton { width: 40; height: 20; radius: 10 }
    }
}
