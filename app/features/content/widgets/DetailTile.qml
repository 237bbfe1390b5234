import QtQuick
import Quorvane

// A toggle tile of the action bar: a stroke icon over a one-line label.
Tactile {
    id: root
    property string label
    property var icon
    property bool active: false
    property color activeBorder: Qt.rgba(1, 1, 1, 0.4)
    property color activeFill: Qt.rgba(1, 1, 1, 0.2)
    property color activeContent: "white"
    signal tapped()

    height: 58
    pressedScale: 0.95
    tap: function () { root.tapped() }
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checked: active

    TogglePop {
        id: pop
        value: root.active
        amount: 0.07
        width: root.width
        height: 58
        Rectangle {
            width: root.width
            height: 58
            radius: 16
            color: root.active ? root.activeFill : Qt.rgba(1, 1, 1, 0.04)
            border.width: 1
            border.color: root.active ? root.activeBorder : Qt.rgba(1, 1, 1, 0.1)
            Behavior on color { ColorAnimation { duration: 160; easing.type: Easing.OutCubic } }
            Behavior on border.color { ColorAnimation { duration: 160; easing.type: Easing.OutCubic } }
            Column {
                anchors.centerIn: parent
                spacing: 4
                AppIcon {
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: root.icon
                    size: 20
                    strokeWidth: 1.6
                    color: root.active ? root.activeContent : Qt.rgba(1, 1, 1, 0.85)
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: Math.min(implicitWidth, root.width - 8)
                    text: root.label
                    elide: Text.ElideRight
                    color: root.active ? root.activeContent : Qt.rgba(1, 1, 1, 0.85)
                    font.pixelSize: 12
                    font.weight: Font.Medium
                }
            }
        }
    }
}
