import QtQuick
import QtQuick.Controls
import Quorvane

// Narrows the sidebar to an icon rail and widens it again.
Tactile {
    id: toggle
    property bool collapsed: false
    readonly property string name: collapsed ? "Expand sidebar" : "Collapse sidebar"
    signal activated()

    objectName: "railToggle"
    height: 38
    pressedScale: 0.985
    tap: function () { toggle.activated() }

    Accessible.role: Accessible.Button
    Accessible.name: name
    ToolTip.visible: hover.hovered
    ToolTip.text: name

    HoverHandler { id: hover }

    Rectangle {
        width: toggle.width
        height: 38
        radius: 8
        color: hover.hovered ? AppColors.alpha(AppColors.text, 0.06) : "transparent"
        Behavior on color { ColorAnimation { duration: 120 } }

        AppIcon {
            id: icon
            x: toggle.collapsed ? (parent.width - width) / 2 : 12
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            color: AppColors.muted
            strokeWidth: 1.7
            icon: [["rect", {x: "3", y: "4", width: "18", height: "16", rx: "3", stroke: "currentColor"}],
                   ["path", {d: "M9 4V20", stroke: "currentColor"}],
                   ["path", {d: "M5.5 8.5H6.5M5.5 11.5H6.5", stroke: "currentColor"}]]
        }
        Text {
            visible: !toggle.collapsed
            anchors.left: icon.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "Collapse"
            elide: Text.ElideRight
            maximumLineCount: 1
            color: AppColors.muted
            font: AppTypography.bodyStyle(13.5, {weight: 500}).font
        }
    }
}
