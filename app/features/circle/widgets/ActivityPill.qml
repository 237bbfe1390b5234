import QtQuick
import Quorvane

// A pill of an activity row ("Follow back", "Friends", "Open circle"): an
// optional icon before the label, or a small spinner while busy; primary
// pills are filled with the accent colour. The tap target is at least 44 by
// 44 pixels; while busy a tap does nothing.
Tactile {
    id: root
    property string label
    property var icon: null
    property bool primary: false
    property bool busy: false
    property var action: null
    readonly property color ink: primary ? AppColors.background : AppColors.text

    width: Math.max(44, pill.width)
    height: 44
    pressedScale: 0.95
    tap: root.action && !root.busy ? function () { if (!root.busy) root.action() } : null
    Accessible.role: root.action ? Accessible.Button : Accessible.StaticText
    Accessible.name: root.label

    Rectangle {
        id: pill
        objectName: "activityPillFace"
        x: (root.width - width) / 2
        anchors.verticalCenter: parent.verticalCenter
        width: content.width + 26
        height: 32
        radius: 16
        color: root.primary ? AppColors.accent : AppColors.raised
        border.width: root.primary ? 0 : 1
        border.color: AppColors.outline
        Row {
            id: content
            anchors.centerIn: parent
            spacing: 6
            BusySpinner {
                objectName: "activityPillSpinner"
                visible: root.busy
                anchors.verticalCenter: parent.verticalCenter
                size: 13
                color: root.ink
            }
            AppIcon {
                visible: !root.busy && root.icon !== null
                anchors.verticalCenter: parent.verticalCenter
                icon: root.icon !== null ? root.icon : "check"
                size: 14
                strokeWidth: 2
                color: root.ink
            }
            Text {
                textFormat: Text.PlainText
                objectName: "activityPillLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                color: root.ink
                font: AppTypography.bodyStyle(12.5, {weight: 600}).font
            }
        }
    }
}
