import QtQuick
import Quorvane

// The pill button of error states. Works with the mouse (a tap) and with the
// keyboard (Enter or Space while focused); the focus shows as an accent ring.
Tactile {
    id: root

    property string label
    property bool autofocus: false
    property var action: null
    // The accent-filled form, for the step most wanted.
    property bool emphasized: false
    readonly property bool focusHighlight: activeFocus

    function activate() {
        if (root.action)
            root.action()
    }

    implicitWidth: labelText.implicitWidth + 52
    implicitHeight: 42
    pressedScale: 0.955
    tap: root.activate
    activeFocusOnTab: true
    focus: autofocus

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.onPressAction: root.activate()

    Keys.onReturnPressed: root.activate()
    Keys.onEnterPressed: root.activate()
    Keys.onSpacePressed: root.activate()

    Component.onCompleted: if (autofocus) forceActiveFocus()

    Rectangle {
        objectName: "retryPill"
        anchors.fill: parent
        radius: height / 2
        color: root.emphasized ? AppColors.accent : AppColors.surface
        border.width: root.focusHighlight ? 2 : 1
        border.color: root.focusHighlight ? AppColors.accent : AppColors.outline

        Text {
            id: labelText
            anchors.centerIn: parent
            text: root.label
            color: root.emphasized ? "black" : AppColors.text
            font: AppTypography.headStyle(14, { letterSpacing: 0 }).font
        }
    }
}
