import QtQuick
import Quorvane

// The subtitle sections below the download sheet's files, chosen from the
// sheet's state: a film's library and extra subtitles, the subtitles of the
// episodes in an open folder, or the series' subtitles by season.
Column {
    id: root
    required property DownloadSubtitlesState subtitles
    // The sheet's state.
    property bool filmMode: subtitles.filmMode
    property bool loading: false
    property bool folderOpen: false
    property bool nodeBusy: false
    property bool nodeFailed: false
    property bool hasBrowsedFiles: false

    readonly property bool showsMovie: filmMode && !loading && subtitles.hasMovieSubs
    readonly property bool showsMore: showsMovie && subtitles.hasMoreSubs
    readonly property bool showsBrowsed: !filmMode && folderOpen && !nodeBusy && !nodeFailed
                                         && hasBrowsedFiles && subtitles.hasBrowsedSubs
    readonly property bool showsSeries: !filmMode && !folderOpen && !loading && subtitles.hasSeriesSubs

    spacing: 22

    SubtitleSection {
        objectName: "movieSubtitles"
        visible: root.showsMovie
        width: root.width
        subtitles: root.subtitles
        entries: root.subtitles.movieEntries
    }
    SubtitleMoreSection {
        objectName: "moreSubtitles"
        visible: root.showsMore
        width: root.width
        subtitles: root.subtitles
    }
    SubtitleSection {
        objectName: "browsedSubtitles"
        visible: root.showsBrowsed
        width: root.width
        subtitles: root.subtitles
        entries: root.subtitles.browsedEntries
    }
    SubtitleSection {
        objectName: "seriesSubtitles"
        visible: root.showsSeries
        width: root.width
        subtitles: root.subtitles
        entries: root.subtitles.seriesEntries
        header: root.subtitles.seasonChips.length > 0 ? seasonChips : null
    }

    Component {
        id: seasonChips
        Flickable {
            height: 40
            contentWidth: chipRow.width
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            Row {
                id: chipRow
                spacing: 8
                Repeater {
                    model: root.subtitles.seasonChips
                    delegate: DownloadChip {
                        required property var modelData
                        objectName: "seasonChip-" + modelData.season
                        label: modelData.label
                        count: modelData.count
                        selected: modelData.selected
                        padding: 12
                        action: function () { root.subtitles.selectSeason(modelData.season) }
                    }
                }
            }
        }
    }
}
