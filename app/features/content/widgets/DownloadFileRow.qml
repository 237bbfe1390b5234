import QtQuick
import Quorvane

// One file of a film: a document icon, the name over its badges, the file's
// download button at the end, and a hairline under it unless it is the last.
Item {
    id: row
    property var file: ({})
    property bool isLast: false
    property bool isBest: false
    property int runtimeMinutes: -1

    objectName: "downloadFileRow"
    height: Math.max(64, info.implicitHeight + 24)

    // Each {text, kind}, in their order.
    readonly property var badges: file.badges || []

    AppIcon {
        id: docIcon
        x: 20
        y: info.y + 1
        size: 18
        color: AppColors.muted
        icon: "document"
    }
    Column {
        id: info
        x: 50
        width: row.width - 50 - 20 - trailing.width - 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 7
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
            spacing: 5
            // The badges never change while shown: drawn once into a texture
            // of their own, one draw while the list scrolls.
            layer.enabled: true
            layer.smooth: false
            Repeater {
                model: row.badges
                DownloadBadge {
                    required property var modelData
                    text: modelData.text
                    kind: modelData.kind
                }
            }
        }
    }
    DownloadTrigger {
        id: trailing
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        file: row.file
    }
    Rectangle {
        objectName: "downloadFileDivider"
        visible: !row.isLast
        x: 20
        anchors.bottom: parent.bottom
        width: row.width - 40
        height: 1
        color: AppColors.outline
    }
}
