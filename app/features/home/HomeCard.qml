import QtQuick
import Quorvane

// A rail card of the home feed for one title; a tap opens its title page.
ContentCard {
    id: root
    property var record: null
    property HomeSection section
    property bool withNote: false
    property bool withType: false
    // The scope of the card's later flight into its see-all listing.
    property string heroScope
    readonly property bool ready: !!record
    // Cards with a scope and a content id fly into the listing opened with it.
    readonly property string flightTag: heroScope.length > 0 && ready && record.contentId > 0
                                        ? "expand/" + heroScope + "/" + record.contentId : ""

    width: 153.6
    actionShadows: false
    liveActionsOnHover: true
    title: ready ? record.title : ""
    posterUrl: ready ? record.posterUrl : ""
    contentId: ready ? record.contentId : undefined
    contentType: ready ? record.contentType : ""
    runtimeMinutes: ready ? record.runtimeMinutes : undefined
    rating: ready ? record.rating : ""
    year: ready && record.year > 0 ? record.year : undefined
    note: ready && withNote ? record.updateNote : ""
    badge: ready && withType ? record.typeLabel : ""
    onTapped: if (section && ready) section.openTitle(record)
}
