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
        icon: "info"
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
    Item {
        id: saveButton
        objectName: root.entry.saveKey
        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        opacity: root.saved ? 0.4 : 1
        Rectangle { anchors.fill: parent; radius: 20; color: AppColors.control }
        AppIcon {
            visible: !root.busy
            anchors.centerIn: parent
            icon: root.saved ? "check" : "download"
            size: 17
            color: AppColors.text
        }
        BusySpinner {
            visible: root.busy
            anchors.centerIn: parent
            size: 16
            color: AppColors.text
        }
        MouseArea {
            anchors.fill: parent
            enabled: !root.saved
            Accessible.role: Accessible.Button
            Accessible.name: "Save subtitles"
            onClicked: root.subtitles.save(root, root.entry.saveKey)
        }
    }
}
