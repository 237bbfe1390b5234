import QtQuick
import QtQuick.Controls
import Quorvane

// One download: poster or episode mark, title, live status, size, speed and
// time left, and its buttons (Show in folder and Play when finished, Pause or
// Resume and Cancel otherwise; a tick while selecting). Stateless: `row`
// holds the values the screen computed, `downloads` runs the actions.
Tactile {
    id: root

    property var row: ({})
    property var downloads: null

    readonly property bool complete: row.status === "complete"
    readonly property bool bad: row.status === "failed" || row.status === "canceled"
    readonly property bool hasSubtitle: (row.subtitle || "").length > 0
    readonly property bool hasSize: (row.sizeLabel || "").length > 0
    readonly property bool hasSpeed: (row.speedLabel || "").length > 0
    readonly property bool hasEta: (row.etaLabel || "").length > 0
    readonly property real pad: complete ? 10 : 12

    objectName: "downloadTaskRow"
    height: card.height
    pressedScale: 0.99
    tap: function () {
        if (row.selecting) downloads.toggleTask(row.id)
        else if (root.complete) downloads.play(row.id)
    }
    longPress: function () { downloads.toggleTask(row.id) }

    Rectangle {
        id: card
        width: root.width
        height: column.height + 2 * root.pad
        radius: 16
        color: row.selected ? AppColors.alpha(AppColors.accent, 0.14)
               : row.inGroup ? AppColors.alpha(AppColors.surface, 0.7) : AppColors.surface
        border.width: 1
        border.color: row.selected ? AppColors.accent
                      : row.inGroup ? AppColors.alpha(AppColors.outline, 0.55) : AppColors.outline

        Column {
            id: column
            x: root.pad
            y: root.pad
            width: card.width - 2 * root.pad
            spacing: 8

            Row {
                id: top
                width: parent.width
                spacing: 12

                Item {
                    id: leading
                    width: row.inGroup ? 30 : 98
                    height: row.inGroup ? 24 : 55
                    anchors.verticalCenter: parent.verticalCenter
                    DownloadEpisodeMark {
                        visible: row.inGroup === true
                        mark: row.episodeMark || ""
                    }
                    DownloadThumbnail {
                        visible: row.inGroup !== true
                        posterUrl: row.thumbnail || ""
                        playAction: root.complete ? function () { downloads.play(row.id) } : null
                    }
                }

                Column {
                    width: top.width - leading.width - trailing.width - 2 * top.spacing
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Text {
                        objectName: "downloadTitle"
                        width: parent.width
                        text: row.title || ""
                        textFormat: Text.PlainText
                        color: AppColors.text
                        elide: Text.ElideRight
                        wrapMode: Text.Wrap
                        maximumLineCount: root.hasSubtitle ? 1 : 2
                        font: row.inGroup ? AppTypography.bodyStyle(12.5).font
                                          : AppTypography.bodyStyle(13.5, {weight: 600}).font
                    }
                    Text {
                        visible: root.hasSubtitle
                        width: parent.width
                        text: row.subtitle || ""
                        textFormat: Text.PlainText
                        color: AppColors.muted
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: AppTypography.bodyStyle(12).font
                    }
                    Text {
                        objectName: "downloadDoneSize"
                        visible: root.complete && root.hasSize
                        text: row.sizeLabel || ""
                        textFormat: Text.PlainText
                        color: AppColors.accent
                        font: AppTypography.bodyStyle(12, {weight: 600}).font
                    }
                }

                Row {
                    id: trailing
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    DownloadTick {
                        visible: row.selecting === true
                        selected: row.selected === true
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    DownloadAction {
                        objectName: "revealAction"
                        visible: !row.selecting && root.complete && row.canReveal === true
                        label: "Show in folder"
                        icon: "folder"
                        action: function () { downloads.reveal(row.id) }
                    }
                    DownloadAction {
                        objectName: "playAction"
                        visible: !row.selecting && root.complete
                        label: "Play"
                        icon: "play"
                        filled: true
                        action: function () { downloads.play(row.id) }
                    }
                    DownloadAction {
                        objectName: "pauseResumeAction"
                        visible: !row.selecting && !root.complete
                        label: row.status === "running" ? "Pause download" : "Resume download"
                        icon: row.status === "running"
                              ? [["path", {d: "M9 6V18M15 6V18", stroke: "currentColor"}]] : "play"
                        action: function () { downloads.pauseResume(row.id) }
                    }
                    DownloadAction {
                        objectName: "cancelAction"
                        visible: !row.selecting && !root.complete
                        label: "Cancel download"
                        icon: "close"
                        destructive: true
                        action: function () { downloads.cancel(row.id) }
                    }
                }
            }

            ProgressBar {
                id: bar
                objectName: "downloadProgress"
                visible: !root.complete
                width: parent.width
                height: 4
                from: 0
                to: 1
                value: (row.percent || 0) / 100
                indeterminate: (row.percent || 0) <= 0
                background: Rectangle { radius: 2; color: AppColors.alpha(AppColors.raised, 0.8) }
                contentItem: Item {
                    clip: true
                    Rectangle {
                        readonly property color tone: root.bad ? AppColors.danger : AppColors.accent
                        width: bar.indeterminate ? parent.width * 0.3 : parent.width * bar.visualPosition
                        height: 4
                        radius: 2
                        color: tone
                        SequentialAnimation on x {
                            running: bar.indeterminate && bar.visible
                            loops: Animation.Infinite
                            NumberAnimation { from: -bar.width * 0.3; to: bar.width; duration: 1200 }
                        }
                    }
                }
            }

            Row {
                visible: !root.complete
                spacing: 0
                Text {
                    objectName: "downloadStatus"
                    text: row.statusLabel || ""
                    textFormat: Text.PlainText
                    color: root.bad ? AppColors.danger : AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
                DownloadDot { visible: root.hasSize; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "downloadSize"
                    visible: root.hasSize
                    text: row.sizeLabel || ""
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
            }

            Row {
                visible: root.hasSpeed || root.hasEta
                Text {
                    objectName: "downloadSpeed"
                    visible: root.hasSpeed
                    text: row.speedLabel || ""
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
                DownloadDot { visible: root.hasSpeed && root.hasEta; anchors.verticalCenter: parent.verticalCenter }
                Text {
                    objectName: "downloadEta"
                    visible: root.hasEta
                    text: row.etaLabel || ""
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
            }
        }
    }
}
