import QtQuick
import Quorvane

// Latest or Top Rated: one list per type, with type tabs under "All".
PosterRailSection {
    id: root
    property HomeTypeSlicedSection section
    readonly property var tabLabels: ["Movie", "TV Show", "Anime", "Asian"]

    title: section ? section.title : ""
    titles: section ? section.titles : []
    itemCount: titles.length
    tallCards: section ? section.withNote : false
    emptyText: "Nothing here for this type yet."
    loader: section
    headingTap: function () { root.section.openAll() }
    trailingWidth: section && section.showTabs ? HomeMetrics.stripWidthFor(tabLabels, 10, 4, 0) : -1
    trailing: section && section.showTabs ? tabsComponent : null
    cardSection: section
    withNote: section ? section.withNote : false

    Component {
        id: tabsComponent
        Flickable {
            implicitHeight: tabs.height
            contentWidth: tabs.width
            flickableDirection: Flickable.HorizontalFlick
            clip: true
            SegmentedTabs {
                id: tabs
                objectName: "typeTabs"
                labels: root.tabLabels
                selected: root.section.tab
                tabPadding: 10
                tabHeight: 26
                outerPadding: 4
                select: function (i) { root.section.setTab(i) }
            }
        }
    }
}
