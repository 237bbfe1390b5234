import QtQuick
import Quorvane

// Credited people in a grid that collapses to maxRows rows.
Column {
    id: root
    property var people: []
    property int maxRows: 0
    property bool wide
    property bool expanded: false
    // The flight scope of the portraits ("credits/<id>/directors"); empty: none fly.
    property string heroScope
    signal personTapped(int index)

    readonly property var layout: DetailLayout.personGrid(width, wide, people.length, maxRows)
    readonly property int shownCount: layout.collapsible && !expanded ? layout.visible : people.length

    spacing: 16

    Flow {
        width: root.width
        spacing: 12
        Repeater {
            model: root.shownCount
            delegate: Tactile {
                id: card
                objectName: "personCard"
                readonly property var person: root.people[index]
                width: root.layout.cardWidth
                height: column.implicitHeight
                tap: person.personId !== undefined ? function () { root.personTapped(index) } : null
                Accessible.role: Accessible.Button
                Accessible.name: person.name
                Column {
                    id: column
                    width: card.width
                    spacing: 0
                    Rectangle {
                        objectName: "personCardPortrait"
                        // A loaded portrait flies into the person page it opens.
                        readonly property string flightTag: root.heroScope.length > 0 && card.person.personId !== undefined
                                                            ? "person/" + root.heroScope + "/" + card.person.personId : ""
                        readonly property url flightSource: portrait.source
                        readonly property int flightDecodeWidth: 0
                        readonly property real flightRadius: 24
                        width: card.width
                        height: card.width
                        radius: 24
                        color: AppColors.placeholder
                        border.width: 1
                        border.color: AppColors.alpha(AppColors.outline, 0.6)
                        Text {
                            anchors.centerIn: parent
                            visible: portrait.status !== Image.Ready
                            text: card.person.initial
                            textFormat: Text.PlainText
                            color: AppColors.muted
                            font.family: AppTypography.headFamily
                            font.pixelSize: 24
                        }
                        RoundedClip {
                            anchors.fill: parent
                            radius: 24
                            Image {
                                id: portrait
                                objectName: "personCardImage"
                                anchors.fill: parent
                                fillMode: Image.PreserveAspectCrop
                                asynchronous: true
                                source: card.person.photo.length > 0
                                        ? CdnImages.source(card.person.photo, Math.round(card.width * Screen.devicePixelRatio)) : ""
                                visible: status === Image.Ready
                            }
                        }
                    }
                    Item { width: 1; height: 8 }
                    Text {
                        width: card.width
                        text: card.person.name
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        color: "white"
                        font.pixelSize: 13
                        font.weight: Font.DemiBold
                    }
                    Item { width: 1; height: 2 }
                    Text {
                        width: card.width
                        text: card.person.role
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppColors.muted
                        font.pixelSize: 12
                    }
                }
            }
        }
    }
    ShowMoreRow {
        objectName: "peopleShowMore"
        visible: root.layout.collapsible
        count: root.layout.hidden
        expanded: root.expanded
        onTapped: root.expanded = !root.expanded
    }
}
