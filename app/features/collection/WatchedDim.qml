import QtQuick

// Dims what it holds when `dimmed` (a watched title in a listing).
Item {
    id: root
    property bool dimmed: false
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Item {
        id: holder
        anchors.fill: parent
        opacity: root.dimmed ? 0.4 : 1
        Behavior on opacity { NumberAnimation { duration: 160 } }
    }
}
