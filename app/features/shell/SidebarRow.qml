import QtQuick
import QtQuick.Controls
import Quorvane

// One row of the sidebar: the entry's mark and, while open, its label (and
// the downloads badge for the download mark).
Tactile {
    id: row
    property var entry: ({})
    property bool collapsed: false
    readonly property bool selected: !!entry.selected
    readonly property bool hovered: hover.hovered
    signal activated()

    objectName: "sidebarRow:" + entry.label
    height: 38
    pressedScale: 0.985
    tap: function () { row.activated() }

    Accessible.role: Accessible.Button
    Accessible.name: entry.label || ""
    Accessible.checked: selected
    ToolTip.visible: collapsed && hovered
    ToolTip.text: entry.label || ""

    HoverHandler { id: hover }

    Rectangle {
        objectName: "rowFill"
        width: row.width
        height: 38
        radius: 8
        color: row.selected ? AppColors.alpha(AppColors.selection, 0.16)
                            : row.hovered ? AppColors.alpha(AppColors.text, 0.06) : "transparent"
        Behavior on color { ColorAnimation { duration: 120 } }

        NavIcon {
            id: icon
            x: row.collapsed ? (parent.width - width) / 2 : 12
            anchors.verticalCenter: parent.verticalCenter
            width: 20
            height: 20
            mark: row.entry.mark || "home"
            size: 20
            stroke: row.selected ? 2.0 : 1.7
            color: row.selected ? AppColors.selection : AppColors.muted
        }
        Text {
            id: label
            visible: !row.collapsed
            anchors.left: icon.right
            anchors.leftMargin: 12
            anchors.right: openBadge.left
            anchors.rightMargin: openBadge.width > 0 ? 8 : 0
            anchors.verticalCenter: parent.verticalCenter
            text: row.entry.label || ""
            elide: Text.ElideRight
            maximumLineCount: 1
            color: row.selected ? AppColors.text : AppColors.muted
            font: AppTypography.bodyStyle(13.5, {weight: row.selected ? 600 : 500}).font
        }
        DownloadCountBadge {
            id: openBadge
            visible: !row.collapsed && row.entry.mark === "download" && count > 0
            width: visible ? implicitWidth : 0
            height: implicitHeight
            anchors.right: parent.right
            anchors.rightMargin: visible ? 10 : 0
            anchors.verticalCenter: parent.verticalCenter
        }
        DownloadCountBadge {
            visible: row.collapsed && row.entry.mark === "download" && count > 0
            ringColor: AppColors.surface
            width: implicitWidth
            height: implicitHeight
            anchors.top: parent.top
            anchors.right: parent.right
            anchors.topMargin: 1
            anchors.rightMargin: 1
        }
    }
}
