import QtQuick
import Quorvane

// Title, plot, read-more and meta chips; the action bar too on narrow windows.
Column {
    id: root
    property string title
    property bool wide
    readonly property real plotWidth: wide ? Math.min(width, 576) : width
    readonly property real titleSize: wide ? (width >= 1000 ? 48 : 36) : 32

    // The title the opener passed, set as the loaded lede sets it.
    Text {
        objectName: "detailTitle"
        visible: root.title.length > 0
        width: root.width
        text: root.title
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "white"
        font.family: AppTypography.headFamily
        font.pixelSize: root.titleSize
        font.weight: Font.Bold
        font.letterSpacing: -0.8
        lineHeight: 1.08
    }
    Column {
        visible: root.title.length === 0
        spacing: 8
        SkeletonBox { width: root.width * 0.7; height: 30; radius: 15 }
        SkeletonBox { width: root.width * 0.45; height: 30; radius: 15 }
    }
    Item { width: 1; height: 16 }
    Column {
        objectName: "plotSkeleton"
        width: root.plotWidth
        spacing: 8
        SkeletonBox { width: parent.width; height: 14; radius: 7 }
        SkeletonBox { width: parent.width; height: 14; radius: 7 }
        SkeletonBox { width: parent.width * 0.6; height: 14; radius: 7 }
    }
    Item { width: 1; height: 8 }
    SkeletonBox { width: 84; height: 16; radius: 8 }
    Item { width: 1; height: 24 }
    Row {
        spacing: 10
        SkeletonBox { width: 64; height: 22; radius: 11 }
        SkeletonBox { width: 48; height: 18; radius: 9 }
        SkeletonBox { width: 40; height: 18; radius: 9 }
        SkeletonBox { width: 56; height: 18; radius: 9 }
    }
    Item { width: 1; height: root.wide ? 0 : 24 }
    ActionsSkeleton {
        visible: !root.wide
        width: root.width
        wide: false
    }
}
