import QtQuick
import Quorvane

Item {
    id: root
    property bool wide
    readonly property bool split: wide && width >= 928
    height: column.height
    Column {
        id: column
        width: root.split ? (root.width - 48) * 12 / 22 : root.width
        Item { width: 1; height: 40 }
        SectionSkeleton {
            width: parent.width
            PersonGridSkeleton { width: parent.width; count: 4; wide: root.wide }
        }
        Item { width: 1; height: 40 }
        SectionSkeleton {
            width: parent.width
            PersonGridSkeleton { width: parent.width; count: 8; wide: root.wide }
        }
    }
}
