import QtQuick
import Quorvane

// One filter chip of the download picker: an optional outlined tag and icon,
// the label and "(count)" in a dimmer tone. Filled when selected; without an
// action it is dimmed and ignores taps.
Tactile {
    id: chip
    property string label
    property int count: 0
    property bool selected: false
    // A short code drawn in a small outlined box before the label.
    property string tag: ""
    // An icon of icons/ before the label, or empty.
    property string iconName: ""
    // A selected emphasised chip shows its label in semi-bold.
    property bool emphasised: false
    property real padding: 12
    property var action: null

    readonly property bool inert: !action
    readonly property color ink: selected ? AppColors.onSelection : AppColors.text
    readonly property int duration: AppMotion.reducedMotion ? 0 : 160

    objectName: "chip-" + label
    width: row.implicitWidth + padding * 2
    height: 40
    pressedScale: 0.955
    tap: inert ? null : function () { chip.action() }
    Accessible.role: Accessible.Button
    Accessible.name: label + " (" + count + ")"

    Rectangle {
        objectName: "chipFace"
        width: chip.width
        height: chip.height
        radius: height / 2
        color: chip.selected ? AppColors.selection : AppColors.control
        Behavior on color { ColorAnimation { duration: chip.duration } }
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            Rectangle {
                objectName: "chipTag"
                visible: chip.tag.length > 0
                anchors.verticalCenter: parent.verticalCenter
                width: Math.max(24, tagText.implicitWidth + 10)
                height: 20
                radius: 5
                color: "transparent"
                border.width: 1
                border.color: AppColors.alpha(chip.ink, chip.inert ? 0.3 : 0.55)
                Text {
                    id: tagText
                    anchors.centerIn: parent
                    textFormat: Text.PlainText
                    text: chip.tag
                    color: chip.ink
                    opacity: labelText.opacity
                    font: AppTypography.bodyStyle(10, {weight: 700}).font
                }
            }
            AppIcon {
                visible: chip.iconName.length > 0
                anchors.verticalCenter: parent.verticalCenter
                size: 14
                color: chip.ink
                opacity: labelText.opacity
                icon: chip.iconName
            }
            Text {
                id: labelText
                objectName: "chipLabel"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: chip.label
                color: chip.ink
                opacity: chip.inert ? 0.35 : chip.selected ? 1 : 0.9
                font: AppTypography.bodyStyle(13, {weight: chip.selected && chip.emphasised ? 600 : 400}).font
                Behavior on opacity { NumberAnimation { duration: chip.duration } }
            }
            Text {
                objectName: "chipCount"
                anchors.verticalCenter: parent.verticalCenter
                textFormat: Text.PlainText
                text: "(" + chip.count + ")"
                color: chip.ink
                opacity: chip.inert ? 0.5 : chip.selected ? 0.65 : 1
                font: AppTypography.bodyStyle(13).font
                Behavior on opacity { NumberAnimation { duration: chip.duration } }
            }
        }
    }
}
