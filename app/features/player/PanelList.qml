import QtQuick
import QtQuick.Controls

// The content of a side panel made of rows: a column that takes the card's
// remaining height and scrolls inside itself when it does not fit.
Flickable {
    id: list
    objectName: "panelList"

    property real leftInset: 8
    property real rightInset: 8
    property real topInset: 8
    property real bottomInset: 10
    default property alias rows: column.data

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    implicitHeight: column.implicitHeight + topInset + bottomInset
    contentWidth: width
    contentHeight: implicitHeight
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    ScrollIndicator.vertical: ScrollIndicator {}

    Column {
        id: column
        x: list.leftInset
        y: list.topInset
        width: list.width - list.leftInset - list.rightInset
    }
}
