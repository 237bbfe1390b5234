import QtQuick
import Quorvane

// A 40 px round action: its icon, or a 16 px spinner while busy; at 40 %
// and inert without an action.
Tactile {
    id: round
    property string iconName: "download"
    property color fill: AppColors.control
    property color iconColor: AppColors.text
    property bool busy: false
    property var action: null
    property string label: ""

    width: 40
    height: 40
    pressedScale: 0.9
    opacity: action ? 1 : 0.4
    tap: action && !busy ? function () { round.action() } : null
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        width: 40
        height: 40
        radius: 20
        color: round.fill
        AppIcon {
            visible: !round.busy
            anchors.centerIn: parent
            size: 17
            color: round.iconColor
            icon: round.iconName
        }
        BusySpinner {
            visible: round.busy
            anchors.centerIn: parent
            size: 16
            color: round.iconColor
        }
    }
}
