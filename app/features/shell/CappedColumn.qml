import QtQuick

// Page content at most `maxWidth` wide, aligned to the top centre. Children
// lay out against the capped width (they see it as their parent's width).
Item {
    id: column
    default property alias content: box.data
    property real maxWidth: Infinity

    Item {
        id: box
        objectName: "cappedBox"
        width: Math.min(column.width, column.maxWidth)
        height: column.height
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
    }
}
