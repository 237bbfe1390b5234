import QtQuick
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
    flattened: true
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

                // Only the leading view the row shows is made.
                Loader {
                    id: leading
                    width: row.inGroup ? 30 : 98
                    height: row.inGroup ? 24 : 55
                    anchors.verticalCenter: parent.verticalCenter
                    sourceComponent: row.inGroup === true ? markView : thumbnailView
                }
                Component {
                    id: markView
                    DownloadEpisodeMark { mark: row.episodeMark || "" }
                }
                Component {
                    id: thumbnailView
                    DownloadThumbnail {
                        posterUrl: row.thumbnail || ""
                        playAction: root.complete ? function () { downloads.play(row.id) } : null
                        // The card, translucent when selected or in a group, over the page.
                        cornerColor: Qt.tint(AppColors.background, card.color)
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

                // The buttons of the row's state, made only while shown.
                Row {
                    id: trailing
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Loader {
                        active: row.selecting === true
                        visible: active
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: DownloadTick { selected: row.selected === true }
                    }
                    Loader {
                        active: !row.selecting && root.complete
                        visible: active
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: Row {
                            spacing: 8
                            DownloadAction {
                                objectName: "revealAction"
                                visible: row.canReveal === true
                                label: "Show in folder"
                                icon: "folder"
                                action: function () { downloads.reveal(row.id) }
                            }
                            DownloadAction {
                                objectName: "playAction"
                                label: "Play"
                                icon: "play"
                                filled: true
                                action: function () { downloads.play(row.id) }
                            }
                        }
                    }
                    Loader {
                        active: !row.selecting && !root.complete
                        visible: active
                        anchors.verticalCenter: parent.verticalCenter
                        sourceComponent: Row {
                            spacing: 8
                            DownloadAction {
                                objectName: "pauseResumeAction"
                                label: row.status === "running" ? "Pause download" : "Resume download"
                                icon: row.status === "running"
                                      ? [["path", {d: "M9 6V18M15 6V18", stroke: "currentColor"}]] : "play"
                                action: function () { downloads.pauseResume(row.id) }
                            }
                            DownloadAction {
                                objectName: "cancelAction"
                                label: "Cancel download"
                                icon: "close"
                                destructive: true
                                action: function () { downloads.cancel(row.id) }
                            }
                        }
                    }
                }
            }

            // Progress, status, size, speed and time left: only while not finished.
            Loader {
                active: !root.complete
                visible: active
                width: parent.width
                sourceComponent: Column {
                    spacing: 8

                    Item {
                        id: bar
                        objectName: "downloadProgress"
                        readonly property real value: Math.max(0, Math.min(1, (row.percent || 0) / 100))
                        readonly property bool indeterminate: (row.percent || 0) <= 0
                        width: parent.width
                        height: 4
                        Rectangle { anchors.fill: parent; radius: 2; color: AppColors.alpha(AppColors.raised, 0.8) }
                        Item {
                            anchors.fill: parent
                            clip: bar.indeterminate
                            Rectangle {
                                id: fill
                                objectName: "downloadProgressFill"
                                // The sliding stretch while the size is unknown; from
                                // the first percent on the fill starts at the left.
                                property real slide: 0
                                x: bar.indeterminate ? slide : 0
                                width: bar.indeterminate ? bar.width * 0.3 : bar.width * bar.value
                                height: 4
                                radius: 2
                                color: root.bad ? AppColors.danger : AppColors.accent
                                NumberAnimation on slide {
                                    running: bar.indeterminate && bar.visible
                                    loops: Animation.Infinite
                                    from: -bar.width * 0.3
                                    to: bar.width
                                    duration: 1200
                                }
                            }
                        }
                    }

                    Row {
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
    }
}
