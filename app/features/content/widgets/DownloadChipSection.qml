import QtQuick
import Quorvane

// A captioned row of chips that scrolls sideways. `chips` holds maps with
// label, count, selected, active and optionally tag and icon; an inactive
// chip is inert.
Column {
    id: section
    property string title
    property var chips: []
    // A selected chip of this section shows its label in semi-bold.
    property bool emphasised: false
    property real chipPadding: 12
    signal picked(string label)

    objectName: "chips-" + title
    spacing: 8
    DownloadCaption {
        x: 20
        caption: section.title
    }
    ListView {
        width: section.width
        height: 40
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
            emphasised: section.emphasised
            padding: section.chipPadding
            tag: modelData.tag !== undefined ? modelData.tag : ""
            iconName: modelData.icon !== undefined ? modelData.icon : ""
            action: modelData.active ? function () { section.picked(modelData.label) } : null
        }
    }
}
