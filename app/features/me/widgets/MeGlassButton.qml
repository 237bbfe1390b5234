import QtQuick
import Quorvane

// A 36 by 36 translucent circle with a white stroke icon.
Tactile {
    id: button
    property string icon: ""
    width: 36
    height: 36
    pressedScale: 0.9
    Accessible.role: Accessible.Button
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Qt.rgba(1, 1, 1, 0.12)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.18)
        AppIcon {
            anchors.centerIn: parent
            icon: button.icon
            size: 17
            color: "white"
        }
    }
}
