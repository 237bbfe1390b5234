import QtQuick
import Quorvane

// A pill showing the label of the current choice; a tap opens the popover
// menu to pick another. `choose` gets the chosen value (also the same one).
Tactile {
    id: root
    objectName: "liquidSelectPill"

    // Each {value, label}; never empty.
    property var options: []
    property string value
    property var choose: null
    property real padding: 12
    readonly property bool menuOpen: menu.menuOpen
    readonly property string shownLabel: {
        for (let i = 0; i < options.length; ++i)
            if (options[i].value === value)
                return options[i].label
        return options.length > 0 ? options[0].label : ""
    }

    implicitWidth: line.implicitWidth + 2 * padding
    implicitHeight: 40
    pressedScale: 0.955
    Accessible.role: Accessible.ComboBox
    Accessible.name: shownLabel

    tap: function () { menu.open(root.options, root.value) }

    LiquidSelectMenu {
        id: menu
        control: root
        onChosen: function (picked) { if (root.choose) root.choose(picked) }
    }
    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.alpha(AppColors.text, 0.22)
    }
    Row {
        id: line
        anchors.centerIn: parent
        spacing: 8
        Text {
            objectName: "liquidSelectPillLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.shownLabel
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.bodyStyle(13, {weight: 600}).font
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevron-down"; size: 12; strokeWidth: 2
            color: AppColors.muted
            rotation: root.menuOpen ? 180 : 0
            Behavior on rotation { NumberAnimation { duration: 200 } }
        }
    }
}
