import QtQuick
import Quorvane

// One subtitle of the download sheet: its title and detail lines and a round
// save button (a spinner while saving, a check once saved).
Rectangle {
    id: root
    required property var entry
    required property DownloadSubtitlesState subtitles
    readonly property string state_: subtitles.rowStates[entry.saveKey] || ""
    readonly property bool busy: state_ === "busy"
    readonly property bool saved: state_ === "saved"

    objectName: "subtitleRow-" + entry.saveKey
    width: parent ? parent.width : 300
    height: entry.detail && entry.detail.length > 0 ? 62 : 52
    radius: 12
    color: AppColors.surface

    AppIcon {
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        icon: "captions"
        size: 16
        color: AppColors.muted
    }
    Column {
        x: 42
        width: parent.width - 42 - 60
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        Text {
            objectName: "subtitleRowTitle"
            width: parent.width
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            text: root.entry.title
            color: AppColors.text
            font: AppTypography.bodyStyle(14, {"weight": 600}).font
        }
        Text {
            objectName: "subtitleRowDetail"
            visible: text.length > 0
            width: parent.width
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            text: root.entry.detail || ""
            color: AppColors.muted
            font: AppTypography.bodyStyle(12).font
        }
    }
    DownloadRoundAction {
        id: saveButton
        objectName: root.entry.saveKey
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        iconName: root.saved ? "check" : "download"
        label: root.saved ? "Subtitles saved" : "Save subtitles"
        busy: root.busy
        action: root.saved ? null : function () { root.subtitles.save(root, root.entry.saveKey) }
    }
}
