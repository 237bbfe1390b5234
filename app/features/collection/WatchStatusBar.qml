import QtQuick
import Quorvane

// The watched share of a listing: counts, an All / Watched / To watch
// selector, a progress track and a Dim watched toggle.
Column {
    id: root
    objectName: "watchStatusBar"

    property int total: 0
    property int watched: 0
    property string status: "all"
    property bool dim: false
    property var statusAction: null
    property var dimAction: null

    width: parent ? parent.width : 0
    spacing: 10

    Item {
        width: parent.width
        height: 34
        Text {
            objectName: "watchStatusCounts"
            anchors.verticalCenter: parent.verticalCenter
            text: root.watched + " of " + root.total + " watched"
            color: AppColors.text
            font: AppTypography.bodyStyle(13, {weight: 600}).font
        }
        Row {
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Repeater {
                model: [{key: "all", label: "All"}, {key: "watched", label: "Watched"}, {key: "toWatch", label: "To watch"}]
                ToolbarButton {
                    required property var modelData
                    objectName: "watchStatus:" + modelData.key
                    label: modelData.label
                    active: root.status === modelData.key
                    tap: function () { if (root.statusAction) root.statusAction(modelData.key) }
                }
            }
            ToolbarButton {
                objectName: "watchStatusDim"
                label: "Dim watched"
                active: root.dim
                tap: function () { if (root.dimAction) root.dimAction(!root.dim) }
            }
        }
    }
    Rectangle {
        width: parent.width
        height: 4
        radius: 2
        color: AppColors.alpha(AppColors.text, 0.1)
        Rectangle {
            width: root.total > 0 ? parent.width * Math.min(1, root.watched / root.total) : 0
            height: parent.height
            radius: 2
            color: AppColors.accent
        }
    }
}
