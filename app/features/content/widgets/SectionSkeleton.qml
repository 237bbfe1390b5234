import QtQuick
import Quorvane

// A section header placeholder above its content.
Column {
    default property alias content: holder.data
    Row {
        spacing: 8
        SkeletonBox { width: 4; height: 16; radius: 2 }
        SkeletonBox { width: 96; height: 14; radius: 7; anchors.verticalCenter: parent.verticalCenter }
    }
    Item { width: 1; height: 32 }
    Item {
        id: holder
        width: parent.width
        height: childrenRect.height
    }
}
