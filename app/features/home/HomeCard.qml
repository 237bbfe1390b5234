import QtQuick
import Quorvane

// A rail card of the home feed for one title; a tap opens its title page.
ContentCard {
    id: root
    property var content: null
    property HomeSection section
    property bool withNote: false
    property bool withType: false
    // The scope of the card's later flight into its see-all listing.
    property string heroScope
    readonly property bool ready: !!content

    width: 153.6
    title: ready ? content.title : ""
    posterUrl: ready ? content.posterUrl : ""
    contentId: ready ? content.contentId : undefined
    contentType: ready ? content.contentType : ""
    runtimeMinutes: ready ? content.runtimeMinutes : undefined
    rating: ready ? content.rating : ""
    year: ready && content.year > 0 ? content.year : undefined
    note: ready && withNote ? content.updateNote : ""
    badge: ready && withType ? content.typeLabel : ""
    onTapped: if (section && ready) section.openTitle(content)
}
