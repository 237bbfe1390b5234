import QtQuick
import Quorvane

// A round 36 px button of a download row: filled (accent) or on the raised
// surface, its icon in the danger colour when destructive.
Tactile {
    id: root

    property var icon: null
    property string label: ""
    property var action: null
    property bool destructive: false
    property bool filled: false

    width: 36
    height: 36
    pressedScale: 0.9
    tap: root.action

    Accessible.role: Accessible.Button
    Accessible.name: root.label
    Accessible.onPressAction: if (root.action) root.action()

    Rectangle {
        width: 36
        height: 36
        radius: 18
        color: root.filled ? AppColors.accent : AppColors.alpha(AppColors.raised, 0.5)
        AppIcon {
            anchors.centerIn: parent
            icon: root.icon
            size: 15
            strokeWidth: 1.8
            color: root.filled ? AppColors.background : root.destructive ? AppColors.danger : AppColors.text
        }
    }
}
