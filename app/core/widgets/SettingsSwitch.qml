import QtQuick
import Quorvane

// A switch whose position is its owner's value: a press calls `changed` with
// the opposite value and the knob moves only when the owner passes it in.
// Busy: dimmed to 50 % and deaf to presses.
Tactile {
    id: root

    property bool value: false
    property var changed: null
    property bool busy: false

    implicitWidth: 46
    implicitHeight: 28
    width: implicitWidth
    height: implicitHeight
    pressedScale: 0.96
    opacity: busy ? 0.5 : 1
    tap: busy || !changed ? null : function() { root.changed(!root.value) }

    Accessible.role: Accessible.CheckBox
    Accessible.checked: value

    Rectangle {
        objectName: "settingsSwitchTrack"
        width: root.width
        height: root.height
        radius: height / 2
        color: root.value ? AppColors.accent : AppColors.raised
        Behavior on color { ColorAnimation { duration: AppMotion.reducedMotion ? 0 : 150 } }

        Rectangle {
            objectName: "settingsSwitchKnob"
            width: parent.height - 6
            height: width
            radius: width / 2
            y: 3
            x: root.value ? parent.width - width - 3 : 3
            color: AppColors.background
            Behavior on x { NumberAnimation { duration: AppMotion.reducedMotion ? 0 : 150; easing.type: Easing.OutCubic } }
        }
    }
}
