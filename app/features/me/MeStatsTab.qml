import QtQuick
import Quorvane

// The Stats tab: the skeleton until the Me screen has stats, then the cards
// in their order. Its state (milestones, rings shown, people cards open)
// lives while the tab is shown.
Item {
    id: tab
    objectName: "meStatsTab"

    property MeScreenState screenState: null
    // The Flickable the tab scrolls in, if any. Cards wholly outside its
    // view (with a margin) are not drawn: the tab is many screens tall and
    // drawing the cards out of sight made every scrolled frame slow.
    property Flickable viewport: null
    readonly property alias tabState: st
    readonly property var cards: st.cards
    // The band of the tab in view, in the tab's coordinates.
    readonly property real shownTop: viewport ? viewport.contentY - tab.mapToItem(viewport.contentItem, 0, 0).y - 100 : -Infinity
    readonly property real shownBottom: viewport ? shownTop + viewport.height + 200 : Infinity

    implicitHeight: st.hasStats ? column.implicitHeight : skeleton.implicitHeight

    StatsTabState {
        id: st
        screen: tab.screenState
    }

    SkeletonShimmer {
        id: skeleton
        objectName: "statsSkeleton"
        visible: !st.hasStats
        width: tab.width
        Column {
            width: tab.width
            spacing: 20
            Skeleton { width: parent.width; height: 240; radius: 18 }
            Skeleton { width: parent.width; height: 220; radius: 18 }
            Skeleton { width: parent.width; height: 220; radius: 18 }
        }
    }

    Column {
        id: column
        visible: st.hasStats
        width: tab.width
        spacing: 20

        StatsCard {
            objectName: "milestonesCard"
            shownTop: tab.shownTop; shownBottom: tab.shownBottom
            visible: !st.milestonesFailed
            width: parent.width
            title: "Milestones"
            subtitle: "How far you've made it through the canon — tap a ring to see the films"
            icon: "badge-check"
            tint: AppColors.accent
            Column {
                width: parent.width
                spacing: 20
                SkeletonShimmer {
                    objectName: "ringSkeleton"
                    visible: !st.milestonesLoaded
                    width: parent.width
                    Grid {
                        columns: 2
                        columnSpacing: 16
                        rowSpacing: 28
                        Repeater {
                            model: 6
                            delegate: Column {
                                width: (column.width - 36 - 16) / 2
                                spacing: 10
                                Skeleton { anchors.horizontalCenter: parent.horizontalCenter; width: 116; height: 116; radius: 58 }
                                Skeleton { anchors.horizontalCenter: parent.horizontalCenter; width: parent.width * 0.7; height: 12; radius: 6 }
                            }
                        }
                    }
                }
                Grid {
                    id: ringGrid
                    visible: st.milestonesLoaded
                    columns: 2
                    columnSpacing: 16
                    rowSpacing: 28
                    Repeater {
                        model: st.rings
                        delegate: Item {
                            objectName: "milestoneCell"
                            width: (column.width - 36 - 16) / 2
                            height: cellRing.implicitHeight
                            MilestoneRing {
                                id: cellRing
                                anchors.horizontalCenter: parent.horizontalCenter
                                size: 116
                                title: modelData.title
                                subtitle: modelData.subtitle
                                total: modelData.total
                                watched: modelData.watched
                                percent: modelData.pct
                                tap: function() { st.openRing(tab, index) }
                            }
                        }
                    }
                }
                ShowMoreButton {
                    objectName: "ringsButton"
                    visible: st.ringsButton.length > 0
                    width: parent.width
                    label: st.ringsButton
                    tap: function() { st.pressRingsButton() }
                }
            }
        }

        StatsCard {
            objectName: "ratingsCard"
            shownTop: tab.shownTop; shownBottom: tab.shownBottom
            width: parent.width
            title: "Your ratings"
            subtitle: "How you score what you watch"
            icon: "heart"
            tint: AppColors.accent
            trailing: (tab.cards.ratingsAverage || "").length > 0 ? ratingsLine : null
            Component {
                id: ratingsLine
                Row {
                    spacing: 8
                    Text {
                        anchors.baseline: line.baseline
                        text: tab.cards.ratingsAverage
                        textFormat: Text.PlainText
                        color: AppColors.accent
                        font: AppTypography.headStyle(28, {weight: 700}).font
                    }
                    Text {
                        id: line
                        text: tab.cards.ratingsLine
                        textFormat: Text.PlainText
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(13).font
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 12
                StatColumns { width: parent.width; columns: tab.cards.ratingColumns || []; barColour: "#E8A13A"; chartHeight: 160 }
                FillsIn { visible: (tab.cards.ratingsAverage || "").length === 0 }
            }
        }

        StatsCard {
            objectName: "rhythmCard"
            shownTop: tab.shownTop; shownBottom: tab.shownBottom
            width: parent.width
            title: "Your watching rhythm"
            subtitle: "Titles watched · last 12 months"
            icon: "calendar"
            tint: "#E8A13A"
            StatColumns { width: parent.width; columns: tab.cards.rhythmColumns || []; barColour: "#E8A13A"; chartHeight: 170 }
        }

        StatsCard {
            objectName: "genresCard"
            shownTop: tab.shownTop; shownBottom: tab.shownBottom
            width: parent.width
            title: "Genres · Countries · Languages"
            subtitle: "Most watched across your library"
            icon: "grid"
            tint: "#9BAA82"
            Column {
                width: parent.width
                spacing: 26
                Repeater {
                    model: [
                        {label: "Genres", icon: "grid", key: "genreBars", colour: "#E8A13A"},
                        {label: "Countries", icon: "paper-plane", key: "countryBars", colour: "#9BAA82"},
                        {label: "Languages", icon: "captions", key: "languageBars", colour: "#B49CC9"}
                    ]
                    delegate: Column {
                        width: parent.width
                        spacing: 12
                        readonly property var bars: tab.cards[modelData.key] || []
                        StatGroupLabel { label: modelData.label; icon: modelData.icon }
                        FillsIn { visible: parent.bars.length === 0 }
                        StatBarList { width: parent.width; visible: parent.bars.length > 0; bars: parent.bars; barColour: modelData.colour }
                    }
                }
            }
        }

        Repeater {
            model: [
                {name: "castCard", title: "Cast you watch most", tint: "#D2714E", icon: "people", cast: true},
                {name: "directorsCard", title: "Directors you watch most", tint: "#B49CC9", icon: "monitor", cast: false}
            ]
            delegate: StatsCard {
                id: peopleCard
                objectName: modelData.name
                shownTop: tab.shownTop; shownBottom: tab.shownBottom
                readonly property var people: modelData.cast ? st.cast : st.directors
                readonly property string button: modelData.cast ? st.castButton : st.directorsButton
                width: column.width
                title: modelData.title
                subtitle: "Ranked by films you have watched"
                icon: modelData.icon
                tint: modelData.tint
                Column {
                    width: parent.width
                    spacing: 18
                    FillsIn { visible: peopleCard.people.length === 0 }
                    StatPersonGrid {
                        width: parent.width
                        visible: peopleCard.people.length > 0
                        people: peopleCard.people
                        tap: function(id, name, photo) { st.openFace(tab, id, name, photo) }
                    }
                    ShowMoreButton {
                        visible: peopleCard.button.length > 0
                        width: parent.width
                        label: peopleCard.button
                        tap: function() { if (modelData.cast) st.toggleCast(); else st.toggleDirectors() }
                    }
                }
            }
        }

        StatsCard {
            objectName: "typesCard"
            shownTop: tab.shownTop; shownBottom: tab.shownBottom
            width: parent.width
            title: "What you watch"
            subtitle: "By content type"
            icon: "tv"
            tint: "#E8A13A"
            StatBarList { width: parent.width; bars: tab.cards.typeBars || []; barColour: "#E8A13A" }
        }

        StatsCard {
            objectName: "decadesCard"
            shownTop: tab.shownTop; shownBottom: tab.shownBottom
            width: parent.width
            title: "Across the decades"
            subtitle: "Films by era"
            icon: "sort"
            tint: "#B49CC9"
            Column {
                width: parent.width
                FillsIn { visible: (tab.cards.decadeColumns || []).length === 0 }
                StatColumns { width: parent.width; columns: tab.cards.decadeColumns || []; barColour: "#B49CC9"; chartHeight: 150 }
            }
        }

        StatsCard {
            objectName: "weekCard"
            shownTop: tab.shownTop; shownBottom: tab.shownBottom
            width: parent.width
            title: "Your week"
            subtitle: "Watches by weekday"
            icon: "calendar"
            tint: "#9BAA82"
            StatColumns { width: parent.width; columns: tab.cards.weekColumns || []; barColour: "#9BAA82"; chartHeight: 150; initials: true }
        }

        StatsCard {
            objectName: "growthCard"
            shownTop: tab.shownTop; shownBottom: tab.shownBottom
            width: parent.width
            title: "Watchlist growth"
            subtitle: "Titles saved · last 12 months"
            icon: "bookmark"
            tint: "#E4CFA6"
            StatColumns { width: parent.width; columns: tab.cards.growthColumns || []; barColour: "#E4CFA6"; chartHeight: 140; initials: true }
        }

        Repeater {
            model: [
                {name: "tasteCard", title: "Your taste fingerprint", subtitle: "The themes that recur across what you watch",
                 tint: "#9BAA82", icon: "eye", key: "tasteBars", from: "#9BAA82", to: "#B49CC9"},
                {name: "tagsCard", title: "Top tags", subtitle: "Advanced tags across your watched titles",
                 tint: "#D2714E", icon: "bolt", key: "tagBars", from: "#E8A13A", to: "#D2714E"}
            ]
            delegate: StatsCard {
                id: barsCard
                objectName: modelData.name
                shownTop: tab.shownTop; shownBottom: tab.shownBottom
                readonly property var bars: tab.cards[modelData.key] || []
                width: column.width
                title: modelData.title
                subtitle: modelData.subtitle
                icon: modelData.icon
                tint: modelData.tint
                Column {
                    width: parent.width
                    FillsIn { visible: barsCard.bars.length === 0 }
                    StatBarList {
                        width: parent.width
                        visible: barsCard.bars.length > 0
                        bars: barsCard.bars
                        barColour: modelData.tint
                        gradientColours: [modelData.from, modelData.to]
                    }
                }
            }
        }
    }
}
