import QtQuick
import Quorvane

// Grid or list: two buttons in a pill; the chosen one is filled.
Rectangle {
    id: root
    objectName: "viewToggle"
    property bool listView: false
    property var choose: null

    width: 2 * 36 + 4
    height: 36
    radius: 18
    color: AppColors.surface
    border.width: 1
    border.color: AppColors.outline

    Row {
        x: 2; y: 2
        Repeater {
            model: [{list: true, label: "List view", icon: [["path", {d: "M5 7H19M5 12H19M5 17H19", stroke: "currentColor"}]]},
                    {list: false, label: "Grid view", icon: "grid"}]
            Tactile {
                id: b
                required property var modelData
                readonly property bool chosen: modelData.list === root.listView
                objectName: modelData.list ? "viewToggleList" : "viewToggleGrid"
                width: 36; height: 32
                tap: function () { if (root.choose) root.choose(b.modelData.list) }
                Accessible.role: Accessible.Button
                Accessible.name: modelData.label
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: b.chosen ? AppColors.text : "transparent"
                    Behavior on color { ColorAnimation { duration: 160 } }
                }
                AppIcon {
                    anchors.centerIn: parent
                    icon: b.modelData.icon; size: 17; strokeWidth: 1.8
                    color: b.chosen ? AppColors.background : AppColors.muted
                }
            }
        }
    }
}
