import QtQuick
import Quorvane

// The episode guide of a series on a wide title page: the header with the
// counts and a season dropdown, then the pane (placeholder rail, error row,
// note or the season's rail). Everything it knows comes from its
// EpisodeGuideState.
Column {
    id: root
    objectName: "desktopEpisodeGuide"

    property var contentId: undefined
    property string title
    property int seasonCount: 0
    property int episodeCount: 0
    // The title page that plays an episode.
    property ContentDetailScreenState page: null

    readonly property EpisodeGuideState guide: st

    EpisodeGuideState {
        id: st
        compact: false
        contentId: root.contentId
        title: root.title
        seasonCount: root.seasonCount
        episodeCount: root.episodeCount
        page: root.page
    }

    EpisodeGuideHeader {
        width: root.width
        countLabel: st.countLabel
        trailing: st.showSeasons ? dropdown : null
    }

    Item { width: 1; height: 20 }

    EpisodeGuideFade {
        objectName: "guidePane"
        width: root.width
        guide: st
        componentFor: function (pane) {
            switch (pane) {
            case "skeleton":
            case "seasonSkeleton": return skeletonPane
            case "failed":
            case "seasonFailed": return errorPane
            case "note": return notePane
            case "episodes": return railPane
            }
            return null
        }
    }

    Component {
        id: dropdown
        RailDropdown {
            objectName: "guideSeasonDropdown"
            items: st.seasons
            selected: st.selectedDistinctKey
            activeFocusOnTab: true
            Keys.onReturnPressed: tap()
            Keys.onEnterPressed: tap()
            Keys.onSpacePressed: tap()
            Accessible.role: Accessible.ComboBox
            Accessible.name: currentLabel
            change: function (value) { st.pickSeasonValue(value) }
        }
    }
    Component {
        id: skeletonPane
        EpisodeGuideSkeletonRail {
            count: st.placeholderCount
        }
    }
    Component {
        id: errorPane
        EpisodeGuideError {
            retry: function () { st.retry() }
        }
    }
    Component {
        id: notePane
        EpisodeGuideNote {
            text: st.noteText
        }
    }
    Component {
        id: railPane
        EpisodeGuideRail {
            guide: st
            openingIndex: st.openingIndex()
        }
    }
}
