import QtQuick
import Quorvane

// A wide button of the action bar.
Tactile {
    id: root
    property string label
    property color fill
    property color textColor
    property var border: undefined
    property var glow: undefined
    property var mark
    property bool busy: false
    property bool semiBold: false
    property bool youTubeMark: false
    signal tapped()

    height: 44
    pressedScale: 0.98
    tap: busy ? null : function () { root.tapped() }
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        visible: root.glow !== undefined
        x: 8
        y: 8
        width: root.width - 16
        height: 44
        radius: 22
        color: root.glow !== undefined ? root.glow : "transparent"
        opacity: 0.6
    }
    Rectangle {
        width: root.width
        height: 44
        radius: 22
        color: root.fill
        border.width: root.border !== undefined ? 1 : 0
        border.color: root.border !== undefined ? root.border : "transparent"
        Row {
            anchors.centerIn: parent
            spacing: 4
            BusySpinner {
                visible: root.busy
                anchors.verticalCenter: parent.verticalCenter
                width: 16
                height: 16
            }
            AppIcon {
                visible: !root.busy && !root.youTubeMark && root.mark !== undefined
                anchors.verticalCenter: parent.verticalCenter
                icon: root.mark
                size: 18
                strokeWidth: 2
                color: root.textColor
            }
            Rectangle {
                visible: root.youTubeMark
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 14
                radius: 4
                color: "#FF0000"
                Canvas {
                    anchors.centerIn: parent
                    width: 6
                    height: 7
                    onPaint: {
                        var c = getContext("2d")
                        c.fillStyle = "white"
                        c.beginPath(); c.moveTo(0, 0); c.lineTo(6, 3.5); c.lineTo(0, 7); c.closePath(); c.fill()
                    }
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                color: root.textColor
                font.pixelSize: 15
                font.weight: root.semiBold ? Font.DemiBold : Font.Bold
                elide: Text.ElideRight
            }
        }
    }
}
