import QtQuick
import Quorvane

// The counts grid: three columns of cells (width to height 1.55), each a
// value over its label, with faint lines between the cells.
ProfileCardFrame {
    id: grid
    objectName: "profileStats"
    property var cells: []
    inset: 8
    Grid {
        id: table
        width: parent.width
        columns: 3
        readonly property real cellWidth: width / 3
        Repeater {
            model: grid.cells
            Item {
                required property var modelData
                required property int index
                objectName: "statCell"
                width: table.cellWidth
                height: table.cellWidth / 1.55
                Rectangle {
                    visible: index % 3 !== 2
                    anchors.right: parent.right
                    y: 10; width: 1; height: parent.height - 20
                    color: AppColors.alpha(AppColors.outline, 0.6)
                }
                Rectangle {
                    visible: index + 3 < grid.cells.length
                    anchors.bottom: parent.bottom
                    x: 10; height: 1; width: parent.width - 20
                    color: AppColors.alpha(AppColors.outline, 0.6)
                }
                Column {
                    anchors.centerIn: parent
                    spacing: 4
                    Text {
                        objectName: "statValue"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.value
                        textFormat: Text.PlainText
                        color: AppColors.text
                        font: AppTypography.headStyle(24, {weight: 700}).font
                    }
                    Text {
                        objectName: "statLabel"
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: modelData.label
                        textFormat: Text.PlainText
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(11, {weight: 600, letterSpacing: 1.1}).font
                    }
                }
            }
        }
    }
}
