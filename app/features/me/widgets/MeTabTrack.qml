import QtQuick
import Quorvane

// The tab track: Library and Stats in the first row, Settings in the second.
Rectangle {
    id: track
    objectName: "meTabTrack"

    property string selected: "library"
    property var choose: null
    readonly property var tabs: [
        {tab: "library", label: "Library", icon: "stack"},
        {tab: "stats", label: "Stats", icon: "bar-chart"},
        {tab: "settings", label: "Settings", icon: "gear"}
    ]

    implicitHeight: grid.implicitHeight + 12
    radius: 18
    color: AppColors.surface
    border.width: 1
    border.color: AppColors.outline

    Grid {
        id: grid
        x: 6
        y: 6
        columns: 2
        columnSpacing: 6
        rowSpacing: 6
        Repeater {
            model: track.tabs
            Tactile {
                id: button
                required property var modelData
                readonly property bool on: track.selected === modelData.tab
                objectName: "meTab_" + modelData.tab
                width: (track.width - 18) / 2
                height: 48
                pressedScale: 0.98
                tap: function () { if (track.choose) track.choose(modelData.tab) }
                Accessible.role: Accessible.PageTab
                Accessible.name: modelData.label
                Rectangle {
                    anchors.fill: parent
                    radius: 13
                    color: button.on ? AppColors.background : "transparent"
                    Behavior on color { ColorAnimation { duration: 160 } }
                    Row {
                        anchors.centerIn: parent
                        spacing: 8
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: button.modelData.icon
                            size: 17
                            color: button.on ? AppColors.text : AppColors.muted
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: button.modelData.label
                            textFormat: Text.PlainText
                            color: button.on ? AppColors.text : AppColors.muted
                            font: AppTypography.headStyle(14, {weight: 600}).font
                        }
                    }
                }
            }
        }
    }
}
