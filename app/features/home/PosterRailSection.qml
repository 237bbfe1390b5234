import QtQuick
import Quorvane

// A poster rail: heading with its trailing control, an optional subtitle
// block, and the strip of cards (or its placeholder, or a note). On the
// desktop layout the strip shows arrows while hovered and asks its section
// for more titles near its end, one request at a time.
Column {
    id: root

    property string title
    property Component trailing: null
    property real trailingWidth: -1
    property Component subtitle: null
    property var headingTap: null
    property int itemCount: 0
    property var titles: []
    // The cards: home cards of `titles` opening through `cardSection`.
    property HomeSection cardSection: null
    property bool withNote: false
    property bool withType: false
    property bool tallCards: false
    property string emptyText
    property bool loading: false
    // The section that loads more titles (nothing: the rail does not grow).
    property HomeSection loader: null
    property bool wide: DesktopShell.wide

    width: parent ? parent.width : 0

    RailHeading {
        width: root.width
        title: root.title
        tap: root.headingTap
        trailing: root.trailing
        trailingWidth: root.trailingWidth
        chevron: true
    }
    Item { width: 1; height: 10; visible: root.subtitle !== null }
    Loader {
        width: root.width
        active: root.subtitle !== null
        visible: active
        sourceComponent: root.subtitle
    }
    Item { width: 1; height: 14 }

    SkeletonRail {
        visible: root.loading
        width: root.width
        tallCards: root.tallCards
    }

    Item {
        id: stripBox
        objectName: "railStrip"
        visible: !root.loading && root.itemCount > 0
        width: root.width
        height: visible ? HomeMetrics.railHeightFor(root.tallCards) : 0

        property bool canLeft: false
        property bool canRight: false
        property bool hovering: hover.hovered
        // The cards of the first view whose posters have come in (for the launch benchmark).
        readonly property int firstViewCards: Math.min(root.itemCount, Math.ceil((width - 16) / 163.6))
        property int firstViewReady: 0

        function cardReady(index) {
            if (index >= firstViewCards || firstViewReady >= firstViewCards)
                return
            firstViewReady += 1
            if (firstViewReady === firstViewCards)
                HomeMetrics.posterRowPainted(stripBox)
        }

        function check() {
            if (!root.wide || !visible)
                return
            const max = stripBox.maxExtent()
            const offset = stripBox.offset()
            stripBox.canLeft = offset > 4
            stripBox.canRight = max - offset > 4
            if (root.loader && root.loader.canLoadMore && !root.loader.loadingMore
                    && HomeMetrics.railWantsMore(offset, max))
                root.loader.loadMore()
        }
        // Offsets from the strip's start (the start padding is part of the strip).
        function offset() { return strip.contentX - strip.originX + strip.leftMargin }
        function maxExtent() { return Math.max(0, strip.contentWidth + strip.leftMargin + strip.rightMargin - strip.width) }
        function scrollBy(direction) {
            const target = HomeMetrics.railTargetFor(offset(), maxExtent(), strip.width, direction)
            slide.to = strip.originX - strip.leftMargin + target
            slide.restart()
        }

        ListView {
            id: strip
            objectName: "railList"
            anchors.fill: parent
            orientation: ListView.Horizontal
            boundsBehavior: Flickable.DragOverBounds
            leftMargin: 16
            rightMargin: 16
            spacing: 0
            cacheBuffer: 400
            reuseItems: true
            model: root.itemCount
            delegate: Item {
                id: cell
                required property int index
                width: 163.6
                height: strip.height
                // Cards kept ready beyond the ends of the view are not drawn.
                visible: x + width > strip.contentX && x < strip.contentX + strip.width
                HomeCard {
                    onPosterLoadedChanged: if (posterLoaded) stripBox.cardReady(cell.index)
                    record: root.titles[cell.index]
                    section: root.cardSection
                    heroScope: root.cardSection ? root.cardSection.heroScope : ""
                    withNote: root.withNote
                    withType: root.withType
                }
            }
            onContentXChanged: stripBox.check()
            onContentWidthChanged: checkSoon.restart()
            onWidthChanged: checkSoon.restart()
            Component.onCompleted: checkSoon.restart()
        }

        // Checks once the current changes have settled; unlike a deferred call
        // it goes with the rail, so a rail torn down meanwhile checks nothing.
        Timer {
            id: checkSoon
            interval: 0
            onTriggered: stripBox.check()
        }

        NumberAnimation {
            id: slide
            target: strip
            property: "contentX"
            duration: 300
            easing.type: Easing.OutCubic
        }

        HoverHandler { id: hover; enabled: root.wide }

        RailArrow {
            objectName: "railLeft"
            visible: root.wide && stripBox.hovering
            x: 10
            anchors.verticalCenter: parent.verticalCenter
            enabled: stripBox.canLeft
            pointsLeft: true
            label: "Scroll left"
            tap: function () { stripBox.scrollBy(-1) }
        }
        RailArrow {
            objectName: "railRight"
            visible: root.wide && stripBox.hovering
            x: parent.width - 10 - width
            anchors.verticalCenter: parent.verticalCenter
            enabled: stripBox.canRight
            label: "Scroll right"
            tap: function () { stripBox.scrollBy(1) }
        }
        Connections {
            target: root
            function onItemCountChanged() { checkSoon.restart() }
        }
    }

    RailNote {
        visible: !root.loading && root.itemCount === 0
        width: root.width
        text: root.emptyText.length > 0 ? root.emptyText : "Nothing here yet."
    }
}
