import QtQuick
import Quorvane

// The folder browser of a series: back and breadcrumb, the batch bar, then
// the folder's state or its folders and files with "Show more".
Column {
    id: nodeList
    property DownloadSheetState sheet: null
    readonly property alias listState: listState

    objectName: "downloadNodeList"
    spacing: 10

    NodeListState {
        id: listState
        sheet: nodeList.sheet
        item: nodeList
    }

    Item {
        x: 12
        width: nodeList.width - 32
        height: 40
        Tactile {
            id: backButton
            objectName: "browseBack"
            width: 36
            height: 36
            anchors.verticalCenter: parent.verticalCenter
            tap: function () { nodeList.sheet.back() }
            Accessible.role: Accessible.Button
            Accessible.name: "Back"
            AppIcon { anchors.centerIn: parent; size: 16; color: AppColors.text; icon: "chevron-right"; rotation: 180 }
        }
        Row {
            objectName: "breadcrumb"
            anchors.left: backButton.right
            anchors.leftMargin: 6
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            clip: true
            Repeater {
                model: nodeList.sheet ? nodeList.sheet.pathLabels : []
                Row {
                    required property var modelData
                    required property int index
                    readonly property bool last: index === nodeList.sheet.pathLabels.length - 1
                    Text {
                        visible: index > 0
                        text: " / "
                        color: Qt.rgba(AppColors.muted.r, AppColors.muted.g, AppColors.muted.b, 0.5)
                        font: AppTypography.bodyStyle(14).font
                    }
                    Text {
                        objectName: "crumb"
                        textFormat: Text.PlainText
                        text: modelData
                        color: parent.last ? AppColors.text : AppColors.muted
                        font: AppTypography.bodyStyle(14, {weight: parent.last ? 600 : 400}).font
                    }
                }
            }
        }
    }

    DownloadBatchBar {
        x: 20
        width: nodeList.width - 40
        visible: listState.batchVisible
        list: listState
    }

    DownloadBrowseSkeleton {
        visible: nodeList.sheet.nodeBusy
        x: 20
        width: nodeList.width - 40
    }

    Column {
        visible: nodeList.sheet.nodeFailed
        width: nodeList.width
        spacing: 12
        topPadding: 16
        Text {
            objectName: "folderFailed"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Couldn't open this folder."
            color: AppColors.muted
            font: AppTypography.bodyStyle(14).font
        }
        RetryButton {
            objectName: "folderRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Try again"
            action: function () { nodeList.sheet.retry() }
        }
    }

    Text {
        objectName: "folderEmpty"
        visible: !nodeList.sheet.nodeBusy && !nodeList.sheet.nodeFailed
                 && listState.folderRows.length === 0 && listState.fileRows.length === 0
        width: nodeList.width
        topPadding: 16
        horizontalAlignment: Text.AlignHCenter
        text: "This folder is empty."
        color: AppColors.muted
        font: AppTypography.bodyStyle(14).font
    }

    Repeater {
        model: nodeList.sheet.nodeBusy || nodeList.sheet.nodeFailed ? [] : listState.folderRows
        DownloadFolderRow {
            required property var modelData
            required property int index
            x: 20
            width: nodeList.width - 40
            node: modelData
            enabled_: modelData.enabled
            starting: modelData.starting
            onOpen: function () { nodeList.sheet.openChild(index) }
            onStart: modelData.canStartAll ? function () { listState.startFolderAt(index) } : null
        }
    }

    Repeater {
        model: nodeList.sheet.nodeBusy || nodeList.sheet.nodeFailed ? [] : listState.fileRows
        DownloadBrowsedFileRow {
            required property var modelData
            required property int index
            x: 20
            width: nodeList.width - 40
            file: modelData
            seasonLabel: nodeList.sheet.pathLabels.length > 0 ? nodeList.sheet.pathLabels[0] : ""
            onToggle: function () { listState.toggle(index) }
        }
    }

    Item {
        visible: !nodeList.sheet.nodeBusy && !nodeList.sheet.nodeFailed && nodeList.sheet.hasMore
        width: nodeList.width
        height: 48
        Tactile {
            id: morePill
            objectName: "showMore"
            anchors.centerIn: parent
            width: 120
            height: 36
            tap: nodeList.sheet.loadingMore ? null : function () { nodeList.sheet.more() }
            Accessible.role: Accessible.Button
            Accessible.name: "Show more"
            Rectangle {
                width: morePill.width
                height: morePill.height
                radius: height / 2
                color: AppColors.control
                Text {
                    visible: !nodeList.sheet.loadingMore
                    anchors.centerIn: parent
                    text: "Show more"
                    color: AppColors.text
                    font: AppTypography.bodyStyle(13, {weight: 500}).font
                }
                BusySpinner { visible: nodeList.sheet.loadingMore; anchors.centerIn: parent; size: 14; color: AppColors.text }
            }
        }
    }
}
