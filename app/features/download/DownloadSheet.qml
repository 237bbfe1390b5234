import QtQuick
import QtQuick.Controls
import Quorvane

// The download sheet of a title: its files, each with Download.
Popup {
    id: sheet
    objectName: "downloadSheet"
    property alias contentId: sheetState.contentId
    property alias isSeries: sheetState.isSeries
    property alias posterUrl: sheetState.posterUrl
    property alias title: sheetState.title

    modal: true
    anchors.centerIn: Overlay.overlay
    width: Math.min(620, (parent ? parent.width : 700) - 48)
    height: Math.min(560, (parent ? parent.height : 600) - 48)
    padding: 24
    background: Rectangle { color: AppColors.raised; radius: 18 }

    DownloadSheetState {
        id: sheetState
        Component.onCompleted: load()
    }

    contentItem: Column {
        spacing: 14
        Text {
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: sheet.title.length > 0 ? sheet.title : "Download"
            color: AppColors.text
            font: AppTypography.headStyle(22).font
        }
        BusySpinner { visible: sheetState.loading }
        Text {
            visible: !sheetState.loading && sheetState.files.length === 0
            text: "No files to download"
            color: AppColors.muted
            font: AppTypography.bodyStyle(14).font
        }
        ListView {
            objectName: "downloadSheetFiles"
            width: parent.width
            height: sheet.availableHeight - 60
            clip: true
            model: sheetState.files
            spacing: 8
            delegate: Rectangle {
                required property var modelData
                required property int index
                width: ListView.view.width
                height: 56
                radius: 12
                color: AppColors.surface
                Text {
                    x: 14
                    y: 9
                    width: parent.width - 150
                    elide: Text.ElideMiddle
                    textFormat: Text.PlainText
                    text: modelData.name
                    color: AppColors.text
                    font: AppTypography.bodyStyle(14, {weight: 500}).font
                }
                Text {
                    x: 14
                    y: 31
                    textFormat: Text.PlainText
                    text: [modelData.quality, modelData.size].filter(function (s) { return s.length > 0 }).join(" · ")
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
                RetryButton {
                    visible: modelData.deliverable
                    anchors.right: parent.right
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    implicitHeight: 36
                    label: "Download"
                    action: function () { sheetState.download(index, sheet.contentItem) }
                }
            }
        }
    }
}
