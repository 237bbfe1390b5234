import QtQuick
import Quorvane

// A plain rail of the feed's tail.
PosterRailSection {
    id: root
    property HomeTailSection section

    title: section ? section.title : ""
    titles: section ? section.titles : []
    itemCount: titles.length
    loader: section
    headingTap: function () { root.section.openAll() }
    cardSection: section
}
