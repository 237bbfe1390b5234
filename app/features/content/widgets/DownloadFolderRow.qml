import QtQuick
import Quorvane

// A folder of the tree: icon, label, subtitle, an optional download-all
// action and a chevron; the card opens the folder.
Tactile {
    id: folder
    property var node: ({})
    property var onOpen: null
    property var onStart: null
    property bool enabled_: true
    property bool starting: false

    objectName: "folderRow"
    height: 64
    pressedScale: 0.99
    tap: onOpen ? function () { folder.onOpen() } : null

    Rectangle {
        width: folder.width
        height: folder.height
        radius: 14
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.outline
        AppIcon {
            id: icon
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            size: 20
            color: AppColors.accent
            icon: "folder"
        }
        Column {
            x: 46
            width: parent.width - 46 - trailing.width - 20
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "folderLabel"
                width: parent.width
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: folder.node.label || ""
                color: AppColors.text
                font: AppTypography.bodyStyle(14, {weight: 600}).font
            }
            Text {
                objectName: "folderSubtitle"
                visible: text.length > 0
                width: parent.width
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: folder.node.subtitle || ""
                color: AppColors.muted
                font: AppTypography.bodyStyle(12).font
            }
        }
        Row {
            id: trailing
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            DownloadRoundAction {
                objectName: "folderDownloadAll"
                visible: folder.onStart !== null
                label: "Download all in " + (folder.node.label || "")
                fill: AppColors.accent
                iconColor: AppColors.background
                busy: folder.starting
                action: folder.onStart && (folder.enabled_ || folder.starting) ? folder.onStart : null
            }
            AppIcon { anchors.verticalCenter: parent.verticalCenter; size: 16; color: AppColors.muted; icon: "chevron-right" }
        }
    }
}
