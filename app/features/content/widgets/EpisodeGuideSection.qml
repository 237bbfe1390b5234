import QtQuick
import Quorvane

// The episode guide of a series on a narrow title page: the header with the
// counts, then the season chips over the episode rows (or a placeholder, a
// note or an error). A film shows nothing. Everything it knows comes from its
// EpisodeGuideState.
Column {
    id: root
    objectName: "episodeGuideSection"

    // The title record's values (contentDetailValues).
    property var record: ({})
    // The title page that plays an episode.
    property ContentDetailScreenState page: null

    readonly property EpisodeGuideState guide: st

    visible: st.isSeries
    height: st.isSeries ? implicitHeight : 0

    EpisodeGuideState {
        id: st
        compact: true
        contentId: root.record.contentId
        title: root.record.title || ""
        contentType: root.record.contentType || ""
        seasonCount: root.record.seasonNumber || 0
        episodeCount: root.record.episodeCount || 0
        page: root.page
    }

    EpisodeGuideHeader {
        width: root.width
        topPad: 12
        bottomPad: 12
        countLabel: st.countLabel
    }

    Item { width: 1; height: 16 }

    EpisodeGuideFade {
        objectName: "guidePane"
        width: root.width
        guide: st
        componentFor: function (pane) {
            switch (pane) {
            case "skeleton": return guideSkeleton
            case "failed": return errorView
            case "note": return st.view === "ready" ? body : noteView
            case "seasonFailed":
            case "seasonSkeleton":
            case "episodes": return body
            }
            return null
        }
    }

    Component {
        id: guideSkeleton
        EpisodeGuideRowsSkeleton {
            count: 6
            withChips: true
        }
    }
    Component {
        id: errorView
        EpisodeGuideError {
            retry: function () { st.retry() }
        }
    }
    Component {
        id: noteView
        EpisodeGuideNote {
            text: st.noteText
        }
    }
    Component {
        id: body
        Column {
            id: bodyColumn
            EpisodeGuideChips {
                visible: st.showSeasons
                width: bodyColumn.width
                labels: st.seasons.map(s => s.label)
                selectedIndex: st.selectedChip
                pick: function (i) { st.pickChip(i) }
            }
            Item { visible: st.showSeasons; width: 1; height: 14 }
            Loader {
                width: bodyColumn.width
                sourceComponent: st.pane === "seasonFailed" ? errorView
                               : st.pane === "seasonSkeleton" ? rowsSkeleton
                               : st.pane === "note" ? noteView
                               : st.pane === "episodes" ? rows : null
            }
        }
    }
    Component {
        id: rowsSkeleton
        EpisodeGuideRowsSkeleton {
            count: st.placeholderCount
        }
    }
    Component {
        id: rows
        Column {
            id: rowsColumn
            objectName: "guideRows"
            Repeater {
                model: st.episodes
                delegate: EpisodeGuideRow {
                    required property int index
                    required number
                    required title
                    required subtitle
                    required progress
                    required watched
                    required starting
                    objectName: "guideRow" + index
                    width: rowsColumn.width
                    active: st.startingEpisode.length === 0
                    play: function () { st.play(index) }
                }
            }
        }
    }
}
