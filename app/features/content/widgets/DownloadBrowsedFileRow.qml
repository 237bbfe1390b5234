import QtQuick
import Quorvane

// One file of an opened folder: name, size and the "Downloaded" tick; a
// tick to select it while selecting, else copy-link and download actions.
Tactile {
    id: row
    property var file: ({})
    property string seasonLabel: ""
    property var onToggle: null

    readonly property bool selectable: file.selectable === true
    readonly property alias rowState: rowState

    objectName: "browsedFileRow"
    height: Math.max(64, info.implicitHeight + 20)
    tap: selectable && onToggle ? function () { row.onToggle() } : null

    BrowsedFileRowState {
        id: rowState
        file: row.file
        seasonLabel: row.seasonLabel
        item: row
    }

    Rectangle {
        width: row.width
        height: row.height
        radius: 14
        color: AppColors.surface
        border.width: row.selectable && row.file.selected ? 1.5 : 0
        border.color: AppColors.accent
        AppIcon {
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            size: 18
            color: AppColors.muted
            icon: "play"
        }
        Column {
            id: info
            x: 44
            width: parent.width - 44 - actions.width - 24
            anchors.verticalCenter: parent.verticalCenter
            spacing: 4
            Text {
                objectName: "browsedFileName"
                width: parent.width
                wrapMode: Text.WrapAnywhere
                maximumLineCount: 3
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: row.file.fileName || ""
                color: AppColors.text
                font: AppTypography.bodyStyle(13, {weight: 500}).font
            }
            Row {
                visible: row.file.size >= 1 || row.file.downloaded === true
                spacing: 8
                Text {
                    visible: row.file.size >= 1
                    textFormat: Text.PlainText
                    text: row.file.sizeLabel || ""
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
                Row {
                    objectName: "downloadedTick"
                    visible: row.file.downloaded === true
                    spacing: 4
                    AppIcon { anchors.verticalCenter: parent.verticalCenter; size: 12; color: AppColors.accent; icon: "check" }
                    Text {
                        text: "Downloaded"
                        color: AppColors.accent
                        font: AppTypography.bodyStyle(12, {weight: 600}).font
                    }
                }
            }
        }
        Row {
            id: actions
            anchors.right: parent.right
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            DownloadRoundAction {
                objectName: "fileSelect"
                visible: row.selectable
                iconName: "check"
                label: "Select"
                fill: row.file.selected ? AppColors.accent : AppColors.control
                action: row.onToggle
            }
            DownloadRoundAction {
                objectName: "fileCopy"
                visible: !row.selectable
                iconName: rowState.copied ? "check" : "copy"
                label: "Copy link"
                busy: rowState.copying
                action: row.file.hasIds ? function () { rowState.copy() } : null
            }
            DownloadRoundAction {
                objectName: "fileDownload"
                visible: !row.selectable
                iconName: "download"
                label: "Download"
                fill: AppColors.accent
                iconColor: AppColors.background
                busy: rowState.starting
                action: row.file.hasIds ? function () { rowState.start() } : null
            }
        }
    }
}
