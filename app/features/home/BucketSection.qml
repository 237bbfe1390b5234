import QtQuick
import Quorvane

// A rail whose titles come from the bucket picked in its dropdown.
PosterRailSection {
    id: root
    property HomeBucketSection section

    title: section ? section.title : ""
    titles: section ? section.titles : []
    itemCount: titles.length
    loading: section ? section.loading : false
    emptyText: section ? section.emptyText : ""
    loader: section
    headingTap: function () { root.section.openAll() }
    trailing: Component {
        RailDropdown {
            objectName: "bucketDropdown"
            items: root.section.buckets
            selected: root.section.slug
            change: function (value) { root.section.pick(value) }
        }
    }
    cardSection: section
}
