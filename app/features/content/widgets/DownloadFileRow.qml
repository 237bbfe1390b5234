import QtQuick
import Quorvane

// One file of a film: the name over its badges, a divider unless last, and
// the file's download button at the end.
Item {
    id: row
    property var file: ({})
    property bool isLast: false
    property bool isBest: false
    property int runtimeMinutes: -1

    objectName: "downloadFileRow"
    height: Math.max(64, info.implicitHeight + 20)

    readonly property var badges: file.badges || []

    Column {
        id: info
        x: 20
        width: row.width - 40 - trailing.width - 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 6
        Text {
            objectName: "downloadFileName"
            width: parent.width
            wrapMode: Text.WrapAnywhere
            maximumLineCount: 2
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: row.file.fileName || ""
            color: AppColors.text
            font: AppTypography.bodyStyle(14, {weight: 500}).font
        }
        Flow {
            width: parent.width
            spacing: 6
            Repeater {
                model: row.badges
                Rectangle {
                    required property var modelData
                    objectName: modelData === "Best" ? "bestBadge" : "fileBadge"
                    width: badge.implicitWidth + 10
                    height: 18
                    radius: 4
                    color: modelData === "Best" ? AppColors.accent : Qt.rgba(1, 1, 1, 0.08)
                    Text {
                        id: badge
                        anchors.centerIn: parent
                        textFormat: Text.PlainText
                        text: parent.modelData
                        color: AppColors.text
                        font: AppTypography.bodyStyle(10, {weight: 600}).font
                    }
                }
            }
        }
    }
    DownloadTrigger {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        file: row.file
    }
    Rectangle {
        visible: !row.isLast
        x: 20
        anchors.bottom: parent.bottom
        width: row.width - 40
        height: 1
        color: Qt.rgba(1, 1, 1, 0.06)
    }
}
