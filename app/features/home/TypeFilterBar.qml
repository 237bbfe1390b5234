import QtQuick
import Quorvane

// The type filter of the feed: five chips, scaled down together when the
// space is too narrow (never wrapped).
Item {
    id: root

    property string selected: "all"
    property var change: null
    property bool centred: false

    readonly property var filters: [
        {key: "all", label: "All", icon: [["rect", {x: "4", y: "4", width: "7", height: "7", rx: "1.5", stroke: "currentColor"}],
                                          ["rect", {x: "13", y: "4", width: "7", height: "7", rx: "1.5", stroke: "currentColor"}],
                                          ["rect", {x: "4", y: "13", width: "7", height: "7", rx: "1.5", stroke: "currentColor"}],
                                          ["rect", {x: "13", y: "13", width: "7", height: "7", rx: "1.5", stroke: "currentColor"}]]},
        {key: "movie", label: "Movie", icon: [["rect", {x: "3.5", y: "5", width: "17", height: "14", rx: "2", stroke: "currentColor"}],
                                              ["path", {d: "M3.5 9H20.5M8 5L6 9M13 5L11 9M18 5L16 9", stroke: "currentColor"}]]},
        {key: "series", label: "TV Show", icon: [["rect", {x: "3.5", y: "6.5", width: "17", height: "12", rx: "2", stroke: "currentColor"}],
                                                 ["path", {d: "M9 3.5L12 6.5L15 3.5", stroke: "currentColor"}]]},
        {key: "anime", label: "Anime", icon: [["path", {d: "M12 3.5L14.2 9.2L20.5 9.5L15.6 13.4L17.3 19.5L12 16L6.7 19.5L8.4 13.4L3.5 9.5L9.8 9.2Z", stroke: "currentColor"}]]},
        {key: "asian", label: "Asian", icon: [["circle", {cx: "12", cy: "12", r: "8.5", stroke: "currentColor"}],
                                              ["path", {d: "M3.5 12H20.5M12 3.5C14.5 6 14.5 18 12 20.5M12 3.5C9.5 6 9.5 18 12 20.5", stroke: "currentColor"}]]}
    ]

    implicitHeight: 34
    implicitWidth: chips.implicitWidth + 20

    Row {
        id: chips
        objectName: "typeFilterChips"
        readonly property real room: root.width - 20
        scale: implicitWidth > room && room > 0 ? room / implicitWidth : 1
        transformOrigin: root.centred ? Item.Center : Item.Left
        x: root.centred ? (root.width - implicitWidth) / 2 : 10
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4

        Repeater {
            model: root.filters
            delegate: Tactile {
                id: chip
                required property var modelData
                readonly property bool isSelected: modelData.key === root.selected
                objectName: "filterChip:" + modelData.key
                width: chipRow.implicitWidth + 20
                height: 34
                tap: function () { if (root.change) root.change(chip.modelData.key) }
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: chip.isSelected ? AppColors.accent : "transparent"
                    border.width: 1
                    border.color: chip.isSelected ? AppColors.accent : AppColors.outline
                    Behavior on color { ColorAnimation { duration: 160 } }
                }
                Row {
                    id: chipRow
                    anchors.centerIn: parent
                    spacing: 5
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: chip.modelData.icon
                        size: 14
                        strokeWidth: 1.8
                        color: chip.isSelected ? AppColors.background : AppColors.text
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: chip.modelData.label
                        color: chip.isSelected ? AppColors.background : AppColors.text
                        font: AppTypography.bodyStyle(12.5, {weight: 500}).font
                    }
                }
            }
        }
    }
}
