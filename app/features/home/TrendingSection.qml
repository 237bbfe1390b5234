import QtQuick
import Quorvane

// Trending: the Day, Week and Month windows over the hero (desktop) or a
// strip of trending cards (compact).
Column {
    id: root
    property HomeTrendingSection section
    width: parent ? parent.width : 0

    readonly property var windowLabels: ["Day", "Week", "Month"]

    RailHeading {
        width: root.width
        title: "Trending"
        chevron: true
        tap: function () { root.section.openAll() }
        trailingWidth: HomeMetrics.stripWidthFor(root.windowLabels, 12, 2, -0.3)
        trailing: Component {
            Flickable {
                implicitHeight: tabs.height
                contentWidth: tabs.width
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                SegmentedTabs {
                    id: tabs
                    objectName: "trendingTabs"
                    labels: root.windowLabels
                    selected: root.section ? root.section.window : 0
                    tabPadding: 12
                    tabHeight: 28
                    outerPadding: 2
                    letterSpacing: -0.3
                    select: function (i) { root.section.pickWindow(i) }
                }
            }
        }
    }
    Item { width: 1; height: 14 }

    TrendingSkeletonRail {
        visible: root.section && root.section.loading
        width: root.width
    }
    RailNote {
        visible: root.section && !root.section.loading && root.section.noteText.length > 0
        width: root.width
        text: root.section ? root.section.noteText : ""
    }
    Loader {
        objectName: "trendingRail"
        width: root.width
        active: root.section && !root.section.loading && root.section.noteText.length === 0
        visible: active
        sourceComponent: DesktopShell.wide ? heroComponent : cardsComponent
    }

    Component {
        id: heroComponent
        TrendingHero {
            width: root.width
            items: root.section.titles
            open: function (content) { root.section.openTitle(content) }
        }
    }
    Component {
        id: cardsComponent
        ListView {
            id: cards
            objectName: "trendingCards"
            readonly property real cardWidth: (root.width - 32) * 0.88
            width: root.width
            height: cardWidth * 10 / 16
            orientation: ListView.Horizontal
            leftMargin: 16
            rightMargin: 16
            model: root.section.titles
            delegate: Item {
                required property int index
                required property var modelData
                width: cards.cardWidth + 12
                height: cards.height
                TrendingCard {
                    width: cards.cardWidth
                    rank: index + 1
                    record: modelData
                    onTapped: root.section.openTitle(modelData)
                }
            }
        }
    }
}
