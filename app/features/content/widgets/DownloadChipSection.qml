import QtQuick
import Quorvane

// A titled row of chips that scrolls sideways. `chips` holds maps with
// label, count, selected, active and optionally badge and icon.
Column {
    id: section
    property string title
    property var chips: []
    signal picked(string label)

    objectName: "chips-" + title
    spacing: 8
    Text {
        x: 20
        textFormat: Text.PlainText
        text: section.title.toUpperCase()
        color: AppColors.muted
        font: AppTypography.bodyStyle(11, {weight: 700, letterSpacing: 1.2}).font
    }
    ListView {
        width: section.width
        height: 34
        orientation: ListView.Horizontal
        spacing: 8
        leftMargin: 20
        rightMargin: 20
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: section.chips
        delegate: DownloadChip {
            required property var modelData
            label: modelData.label
            count: modelData.count
            selected: modelData.selected
            active: modelData.active
            badge: modelData.badge !== undefined ? modelData.badge : ""
            iconName: modelData.icon !== undefined ? modelData.icon : ""
            onPicked: section.picked(modelData.label)
        }
    }
}
