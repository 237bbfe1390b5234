import QtQuick

// Fades what it holds to 35 % over 200 ms when `dimmed` (a watched title in
// a list). The child desaturates its own picture and marks at once (a
// desaturated copy from the image cache), so nothing here draws off screen.
Item {
    id: root
    property bool dimmed: false
    default property alias content: holder.data
    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height
    Item {
        id: holder
        objectName: "watchedDimHolder"
        anchors.fill: parent
        opacity: root.dimmed ? 0.35 : 1
        Behavior on opacity { NumberAnimation { duration: 200 } }
    }
}
