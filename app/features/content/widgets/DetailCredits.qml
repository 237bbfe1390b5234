import QtQuick
import Quorvane

// Directors and actors, with the studios beside them on wide windows from
// 928 pixels, else below.
Item {
    id: root
    objectName: "detailCredits"
    property var record: ({})
    property var state
    property bool wide
    readonly property var directors: record.directors || []
    readonly property var cast: record.cast || []
    readonly property var studios: record.studios || []
    readonly property bool beside: wide && studios.length > 0 && width >= 928
    readonly property real peopleWidth: beside ? (width - 48) * 12 / 22 : width

    // The flight scope of a group's portraits, as the page opens the person.
    function scopeOf(group) {
        const id = root.state ? root.state.contentId : undefined
        return id !== undefined && id !== null ? "credits/" + id + "/" + group : ""
    }

    height: beside ? Math.max(people.height, studioColumn.height) : people.height + studioColumn.height

    Column {
        id: people
        width: root.peopleWidth
        Item { width: 1; height: root.directors.length > 0 ? 40 : 0 }
        DetailSection {
            visible: root.directors.length > 0
            width: parent.width
            title: root.record.directorsTitle || "Directors"
            PersonGrid {
                objectName: "directorsGrid"
                width: parent.width
                people: root.directors
                heroScope: root.scopeOf("directors")
                wide: root.wide
                onPersonTapped: function (index) { root.state.openDirector(index) }
            }
        }
        Item { width: 1; height: root.cast.length > 0 ? 40 : 0 }
        DetailSection {
            visible: root.cast.length > 0
            width: parent.width
            title: "Actors"
            PersonGrid {
                objectName: "actorsGrid"
                width: parent.width
                people: root.cast
                heroScope: root.scopeOf("actors")
                maxRows: 2
                wide: root.wide
                onPersonTapped: function (index) { root.state.openActor(index) }
            }
        }
    }
    Column {
        id: studioColumn
        x: root.beside ? root.peopleWidth + 48 : 0
        y: root.beside ? 0 : people.height
        width: root.beside ? root.width - root.peopleWidth - 48 : root.width
        Item { width: 1; height: root.studios.length > 0 ? 40 : 0 }
        DetailSection {
            visible: root.studios.length > 0
            width: parent.width
            title: "Studios"
            StudioList {
                width: parent.width
                studios: root.studios
                onStudioTapped: function (index) { root.state.openStudioAt(index) }
            }
        }
    }
}
