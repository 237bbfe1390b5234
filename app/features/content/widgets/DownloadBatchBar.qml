import QtQuick
import Quorvane

// The batch bar of a folder: the main pill, then Select, or All and Cancel
// while selecting.
Item {
    id: bar
    property var list: null // NodeListState

    objectName: "batchBar"
    height: 36
    Tactile {
        id: main
        objectName: "batchMain"
        width: Math.min(bar.width - side.width - 8, mainText.implicitWidth + 36)
        height: 36
        pressedScale: 0.97
        opacity: bar.list.batchEnabled ? 1 : 0.4
        tap: bar.list.batchEnabled ? function () { bar.list.startShown() } : null
        Accessible.role: Accessible.Button
        Accessible.name: mainText.text
        Rectangle {
            width: main.width
            height: main.height
            radius: height / 2
            color: AppColors.accent
            Text {
                id: mainText
                objectName: "batchText"
                visible: !bar.list.busy
                width: Math.min(implicitWidth, main.width - 28)
                anchors.centerIn: parent
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: bar.list.batchText
                color: AppColors.background
                font: AppTypography.bodyStyle(13.5, {weight: 600}).font
            }
            BusySpinner {
                objectName: "batchSpinner"
                visible: bar.list.busy
                anchors.centerIn: parent
                size: 15
                color: AppColors.background
            }
        }
    }
    Row {
        id: side
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Repeater {
            model: bar.list.selecting ? (bar.list.canSelectMore ? ["All", "Cancel"] : ["Cancel"]) : ["Select"]
            DownloadBatchText {
                required property var modelData
                text: modelData
                action: bar.list.busy ? null : function () {
                    if (modelData === "All") bar.list.selectAll()
                    else if (modelData === "Cancel") bar.list.cancel()
                    else bar.list.select()
                }
            }
        }
    }
}
