import QtQuick
import Quorvane

// The season chips of the compact guide: a scrollable strip of pills, the
// selected one raised with an accent border.
ListView {
    id: root
    objectName: "guideChips"

    property var labels: []
    property int selectedIndex: -1
    property var pick: null

    height: 34
    orientation: ListView.Horizontal
    spacing: 8
    rightMargin: 16
    clip: true
    boundsBehavior: Flickable.StopAtBounds
    model: labels
    delegate: Tactile {
        id: chip
        required property int index
        required property var modelData
        readonly property bool selected: index === root.selectedIndex
        objectName: "guideChip" + index
        width: chipText.implicitWidth + 28
        height: 34
        pressedScale: 0.97
        tap: function () { if (root.pick) root.pick(chip.index) }
        activeFocusOnTab: true
        Keys.onReturnPressed: if (root.pick) root.pick(chip.index)
        Keys.onEnterPressed: if (root.pick) root.pick(chip.index)
        Accessible.role: Accessible.Button
        Accessible.name: modelData
        Accessible.selectable: true
        Accessible.selected: selected
        Rectangle {
            width: chip.width
            height: 34
            radius: 17
            color: chip.selected ? AppColors.raised : "transparent"
            border.width: chip.selected || chip.activeFocus ? 1.5 : 1
            border.color: chip.selected || chip.activeFocus ? AppColors.accent : AppColors.outline
            Behavior on color { ColorAnimation { duration: AppMotion.reducedMotion ? 0 : 160; easing.type: Easing.OutCubic } }
            Behavior on border.color { ColorAnimation { duration: AppMotion.reducedMotion ? 0 : 160; easing.type: Easing.OutCubic } }
            Text {
                id: chipText
                anchors.centerIn: parent
                text: chip.modelData
                textFormat: Text.PlainText
                color: chip.selected ? AppColors.text : AppColors.muted
                font: AppTypography.bodyStyle(13, {weight: chip.selected ? 600 : 500, letterSpacing: -0.2}).font
                Behavior on color { ColorAnimation { duration: AppMotion.reducedMotion ? 0 : 160; easing.type: Easing.OutCubic } }
            }
        }
    }
}
