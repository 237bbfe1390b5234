import QtQuick
import Quorvane

// The Library tab: recently watched titles, the three interaction sets, the
// saved lists and franchises, and the user's own lists.
Column {
    id: tab
    objectName: "meLibraryTab"

    property MeScreenState meState: null
    readonly property var recent: meState ? meState.recentItems : []
    readonly property bool recentKnown: meState ? meState.recentLoaded : false

    spacing: 12

    MeSectionHeading {
        width: tab.width
        label: "Recently watched"
        actionText: tab.recentKnown && tab.recent.length === 0 ? "" : "See all"
        action: function () { tab.meState.openSet(tab, "watched") }
    }
    Rectangle {
        objectName: "nothingWatched"
        visible: tab.recentKnown && tab.recent.length === 0
        width: tab.width
        height: 96
        radius: 16
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.outline
        Text {
            anchors.centerIn: parent
            text: "Nothing watched yet."
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.headStyle(14, {weight: 500}).font
        }
    }
    ListView {
        id: rail
        objectName: "recentRail"
        visible: !(tab.recentKnown && tab.recent.length === 0)
        width: tab.width
        height: 172
        orientation: ListView.Horizontal
        spacing: 12
        clip: true
        boundsBehavior: Flickable.DragOverBounds
        model: tab.recentKnown ? tab.recent : 6
        delegate: tab.recentKnown ? railCard : railPlaceholder
    }
    Component {
        id: railCard
        MeRailCard {
            required property var modelData
            title: modelData.name
            poster: modelData.poster
            tap: function () { tab.meState.openTitle(tab, modelData.id, modelData.name) }
        }
    }
    Component {
        id: railPlaceholder
        SkeletonShimmer {
            objectName: "railPlaceholder"
            width: 92
            height: 138
            Skeleton { width: 92; height: 138; radius: 10 }
        }
    }

    Item { width: 1; height: 8 }
    MeSectionHeading { width: tab.width; label: "Activity" }
    MeRowCard {
        objectName: "rowWatchlist"
        width: tab.width
        icon: "bookmark"
        title: "Watchlist"
        subtitle: (tab.meState ? tab.meState.watchlistCount : 0) + " to watch"
        tap: function () { tab.meState.openSet(tab, "watchlist") }
    }
    MeRowCard {
        objectName: "rowWatched"
        width: tab.width
        icon: "eye"
        title: "Watched"
        subtitle: (tab.meState ? tab.meState.watchedCount : 0) + " watched"
        tap: function () { tab.meState.openSet(tab, "watched") }
    }
    MeRowCard {
        objectName: "rowLiked"
        width: tab.width
        icon: "heart"
        title: "Liked"
        subtitle: (tab.meState ? tab.meState.likedCount : 0) + " liked"
        tap: function () { tab.meState.openSet(tab, "liked") }
    }

    Item { width: 1; height: 8 }
    MeSectionHeading { width: tab.width; label: "Saved" }
    MeRowCard {
        objectName: "rowSavedLists"
        readonly property real n: tab.meState ? tab.meState.savedListsCount : 0
        width: tab.width
        icon: "stack"
        title: "Saved lists"
        subtitle: n !== 0 ? n + " saved" : "You haven't saved any lists yet"
        tap: function () { tab.meState.openSavedLists(tab) }
    }
    MeRowCard {
        objectName: "rowSavedFranchises"
        readonly property real n: tab.meState ? tab.meState.savedFranchisesCount : 0
        width: tab.width
        icon: "folder"
        title: "Saved franchises"
        subtitle: n !== 0 ? n + " saved" : "You haven't saved any franchises yet"
        tap: function () { tab.meState.openSavedLists(tab) }
    }

    Item { width: 1; height: 8 }
    MeSectionHeading { width: tab.width; label: "Created" }
    MyListsBlock {
        width: tab.width
        meState: tab.meState
    }
}
