import QtQuick
import Quorvane

// The seasons of a series, one card each with its Download pill.
Column {
    id: list
    property var seasons: []
    // Called with the season's index and the pill.
    property var onDownload: null

    objectName: "downloadSeasonList"
    spacing: 8
    Repeater {
        model: list.seasons
        Rectangle {
            required property var modelData
            required property int index
            objectName: "seasonRow"
            x: 20
            width: list.width - 40
            height: 56
            radius: 14
            color: AppColors.surface
            border.width: 1
            border.color: AppColors.outline
            Text {
                objectName: "seasonLabel"
                x: 16
                width: parent.width - pill.width - 44
                anchors.verticalCenter: parent.verticalCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: modelData.label
                color: AppColors.text
                font: AppTypography.bodyStyle(15, {weight: 600}).font
            }
            Tactile {
                id: pill
                objectName: "seasonDownload"
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: pillRow.implicitWidth + 28
                height: 36
                tap: list.onDownload ? function () { list.onDownload(index, pill) } : null
                Accessible.role: Accessible.Button
                Accessible.name: "Download"
                Rectangle {
                    width: pill.width
                    height: pill.height
                    radius: height / 2
                    color: AppColors.accent
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 6
                        AppIcon { anchors.verticalCenter: parent.verticalCenter; size: 15; color: AppColors.background; icon: "download" }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Download"
                            color: AppColors.background
                            font: AppTypography.bodyStyle(13, {weight: 600}).font
                        }
                    }
                }
            }
        }
    }
}
