import QtQuick
import Quorvane

// The sheet's loading placeholder: bars in the shape of chips and rows.
Column {
    objectName: "downloadSheetSkeleton"
    spacing: 14
    topPadding: 6
    bottomPadding: 12
    Row {
        x: 20
        spacing: 8
        Repeater {
            model: [70, 92, 64, 80]
            Skeleton { required property var modelData; width: modelData; height: 30; radius: 15 }
        }
    }
    Repeater {
        model: 4
        Column {
            x: 20
            width: parent.width - 40
            spacing: 8
            SkeletonLine { widthFactor: 0.7; lineHeight: 14 }
            SkeletonLine { widthFactor: 0.4; lineHeight: 10 }
        }
    }
}
