import QtQuick
import Quorvane

// A 40 px round action with a 17 px icon, or a spinner while busy; dimmed
// and inert without an action.
Tactile {
    id: round
    property string iconName: "download"
    property color fill: Qt.rgba(1, 1, 1, 0.08)
    property color iconColor: AppColors.text
    property bool busy: false
    property var action: null
    property string label: ""

    width: 40
    height: 40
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
