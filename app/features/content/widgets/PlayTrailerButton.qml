import QtQuick
import Quorvane

// "Play trailer": a dark pill over the backdrop.
Tactile {
    id: root
    signal tapped()

    width: content.implicitWidth + 28
    height: 40
    tap: function () { root.tapped() }
    Accessible.role: Accessible.Button
    Accessible.name: "Play trailer"

    Rectangle {
        width: root.width
        height: 40
        radius: 20
        color: Qt.rgba(0, 0, 0, 0.5)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.2)
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 8
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: "play"
                size: 18
                strokeWidth: 1.8
                color: "white"
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Play trailer"
                color: "white"
                font.pixelSize: 14
                font.weight: Font.Medium
            }
        }
    }
}
