import QtQuick
import QtQuick.Controls
import Quorvane

// The frame of every player side panel: a card with the title, an optional
// second line, a round close button of 34 pixels and, below a divider, the
// content, which takes the remaining height and scrolls inside itself (a
// PanelList, or the panel's own pages).
Rectangle {
    id: card
    objectName: "panelCard"

    property string title
    property string subtitle
    default property alias content: body.data
    signal closeClicked()

    radius: 20
    color: "#1c1d22"
    border.color: Qt.rgba(1, 1, 1, 0.08)
    border.width: 1
    clip: true
    implicitHeight: header.height + 1 + body.childrenRect.height

    Item {
        id: header
        width: parent.width
        height: 58
        Column {
            anchors.left: parent.left
            anchors.leftMargin: 18
            anchors.right: closeButton.left
            anchors.verticalCenter: parent.verticalCenter
            Text {
                objectName: "panelTitle"
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 17
                font.bold: true
                elide: Text.ElideRight
            }
            Text {
                objectName: "panelSubtitle"
                visible: card.subtitle.length > 0
                text: card.subtitle
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.55)
                font.pixelSize: 11
                elide: Text.ElideRight
                width: parent.width
            }
        }
        Rectangle {
            id: closeButton
            objectName: "panelClose"
            width: 34; height: 34; radius: 17
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(1, 1, 1, 0.08)
            Accessible.role: Accessible.Button
            Accessible.name: "Close"
            Text { anchors.centerIn: parent; text: "✕"; color: "white"; font.pixelSize: 14 }
            MouseArea { anchors.fill: parent; onClicked: card.closeClicked() }
        }
    }
    Rectangle { id: divider; y: header.height; width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.08) }
    Item {
        id: body
        y: header.height + 1
        width: parent.width
        height: card.height - y
    }
}
