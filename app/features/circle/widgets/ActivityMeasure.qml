import QtQuick

// The width limit of the activity feed: its content at most 814 pixels
// wide, centred, aligned to the top. As high as its content.
Item {
    id: root
    default property alias content: holder.data
    readonly property real contentWidth: holder.width

    width: parent ? parent.width : 0
    height: holder.childrenRect.height

    Item {
        id: holder
        width: Math.min(root.width, 814)
        x: Math.round((root.width - width) / 2)
        height: childrenRect.height
    }
}
