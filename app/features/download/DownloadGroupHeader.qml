import QtQuick
import Quorvane

// The header of a title with several downloads: poster, title, "<n>
// episodes · size · percent", and a chevron (a tick while selecting).
Tactile {
    id: root

    property var row: ({})
    property var downloads: null

    objectName: "downloadGroupHeader"
    flattened: true
    height: card.height
    pressedScale: 0.99
    tap: function () {
        if (row.selecting) downloads.toggleGroupSelection(row.groupKey)
        else downloads.toggleFold(row.groupKey)
    }
    longPress: function () { downloads.toggleGroupSelection(row.groupKey) }

    Rectangle {
        id: card
        width: root.width
        height: 55 + 20
        radius: 16
        color: row.allSelected ? AppColors.alpha(AppColors.accent, 0.14) : AppColors.surface
        border.width: 1
        border.color: row.allSelected ? AppColors.accent : AppColors.outline

        DownloadThumbnail {
            id: thumb
            x: 10
            y: 10
            posterUrl: row.thumbnail || ""
            cornerColor: Qt.tint(AppColors.background, card.color)
        }
        Column {
            x: thumb.x + thumb.width + 12
            width: card.width - x - 56
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "groupTitle"
                width: parent.width
                text: row.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppColors.text
                font: AppTypography.bodyStyle(13.5, {weight: 600}).font
            }
            Row {
                Text {
                    objectName: "groupLine"
                    text: row.line || ""
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
                Text {
                    objectName: "groupPercent"
                    text: row.percentLabel || ""
                    textFormat: Text.PlainText
                    color: AppColors.accent
                    font: AppTypography.bodyStyle(12, {weight: 600}).font
                }
            }
        }
        DownloadTick {
            visible: row.selecting === true
            selected: row.allSelected === true
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        AppIcon {
            visible: row.selecting !== true
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevron-down"
            size: 18
            strokeWidth: 1.8
            color: AppColors.muted
            rotation: row.expanded ? 180 : 0
            Behavior on rotation { NumberAnimation { duration: 200 } }
        }
    }
}
