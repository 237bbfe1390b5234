import QtQuick
import Quorvane

// The round, dark, translucent button laid over posters and pictures. While
// `busy` a spinner replaces the icon; the tap stays live.
Tactile {
    id: root

    property var icon
    property real size: 40
    property real iconSize: 18
    property color color: "transparent" // transparent: white at 85 %
    property bool busy: false
    // Off where many buttons share a scrolling strip (no shadow per card there).
    property bool shadow: true

    readonly property color effectiveColor: root.color.a > 0 ? root.color : Qt.rgba(1, 1, 1, 0.85)

    width: size
    height: size
    pressedScale: 0.9

    SoftShadow {
        visible: root.shadow
        radius: root.size / 2
        blur: 8
        offsetY: 2
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(0, 0, 0, 0.5)
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.15)

        AppIcon {
            objectName: "overlayIcon"
            anchors.centerIn: parent
            visible: !root.busy
            icon: root.icon
            size: root.iconSize
            strokeWidth: 1.8
            color: root.effectiveColor
        }

        BusySpinner {
            objectName: "overlaySpinner"
            anchors.centerIn: parent
            visible: root.busy
            size: root.iconSize
            strokeWidth: 1.8
            color: root.color.a > 0 ? root.color : "white"
        }
    }
}
