import QtQuick
import Quorvane

// The batch bar of a folder: the main pill and Select, or All and Cancel.
Item {
    id: bar
    property var list: null // NodeListState

    objectName: "batchBar"
    height: 44
    Tactile {
        id: main
        objectName: "batchMain"
        width: Math.min(bar.width - side.width - 10, mainText.implicitWidth + 40)
        height: 40
        opacity: bar.list.batchEnabled || bar.list.busy ? 1 : 0.4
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
                anchors.centerIn: parent
                textFormat: Text.PlainText
                text: bar.list.batchText
                color: AppColors.text
                font: AppTypography.bodyStyle(14, {weight: 600}).font
            }
            BusySpinner { visible: bar.list.busy; anchors.centerIn: parent; size: 16; color: AppColors.text }
        }
    }
    Row {
        id: side
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Repeater {
            model: bar.list.selecting ? (bar.list.canSelectMore ? ["All", "Cancel"] : ["Cancel"]) : ["Select"]
            Tactile {
                required property var modelData
                objectName: "batch" + modelData
                width: smallText.implicitWidth + 24
                height: 34
                tap: function () {
                    if (bar.list.busy) return
                    if (modelData === "All") bar.list.selectAll()
                    else if (modelData === "Cancel") bar.list.cancel()
                    else bar.list.select()
                }
                Accessible.role: Accessible.Button
                Accessible.name: modelData
                Rectangle {
                    width: parent.width
                    height: parent.height
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.08)
                    Text {
                        id: smallText
                        anchors.centerIn: parent
                        text: modelData
                        color: AppColors.text
                        font: AppTypography.bodyStyle(13, {weight: 500}).font
                    }
                }
            }
        }
    }
}
