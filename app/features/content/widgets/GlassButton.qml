import QtQuick
import Quorvane

// A round translucent button over pictures: black at 40 % with a faint white
// ring and a white stroke icon.
Tactile {
    id: root
    property real size: 44
    property real iconSize: 20
    property var icon
    property string accessibleName
    signal tapped()

    width: size
    height: size
    tap: function () { root.tapped() }
    Accessible.role: Accessible.Button
    Accessible.name: accessibleName

    Rectangle {
        width: root.size
        height: root.size
        radius: root.size / 2
        color: Qt.rgba(0, 0, 0, 0.4)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.2)
        AppIcon {
            anchors.centerIn: parent
            icon: root.icon
            size: root.iconSize
            strokeWidth: 1.8
            color: "white"
        }
    }
}
