import QtQuick
import Quorvane

// The library subtitles of the download sheet: "SUBTITLES", an optional
// header (the season chips), then one row per entry, or the empty text.
Column {
    id: root
    required property DownloadSubtitlesState subtitles
    property var entries: []
    property Component header: null

    spacing: 0

    DownloadCaption {
        objectName: "subtitlesCaption"
        caption: "Subtitles"
        bottomPadding: 10
    }
    Loader {
        active: root.header !== null
        visible: active
        width: root.width
        sourceComponent: root.header
    }
    Item { visible: root.header !== null; width: 1; height: 10 }
    Text {
        objectName: "subtitlesEmpty"
        visible: root.entries.length === 0
        text: "No subtitles in the library yet"
        color: AppColors.muted
        font: AppTypography.bodyStyle(14).font
    }
    Column {
        width: root.width
        spacing: 8
        Repeater {
            model: root.entries
            delegate: SubtitleRow {
                required property var modelData
                entry: modelData
                subtitles: root.subtitles
                width: root.width
            }
        }
    }
}
