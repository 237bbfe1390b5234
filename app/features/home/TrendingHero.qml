import QtQuick
import Quorvane

// The desktop trending hero: up to eight backdrop pages with rank, title,
// plot, facts, a Stream button and the poster actions; arrows and dots.
Item {
    id: root

    property var items: []
    property var open: null

    // The pages' titles. They change only when the titles do: a new list of
    // the same titles (the feed answered again, a rail grew) keeps the pages,
    // and with them a Stream that is starting from one of them.
    property var slots: []
    readonly property int index: pages.currentIndex
    property string idsKey: ""

    width: parent ? parent.width : 0
    height: slots.length === 0 ? 0 : HomeMetrics.heroHeightFor(width, Window.height > 0 ? Window.height : 900)

    function takeItems() {
        const next = (items || []).slice(0, 8)
        const key = next.map(c => c.contentId).join(",")
        if (key === idsKey)
            return
        idsKey = key
        slots = next
        if (pages.currentIndex !== 0)
            pages.positionViewAtIndex(0, ListView.Beginning)
        pages.currentIndex = 0
    }
    onItemsChanged: takeItems()
    Component.onCompleted: takeItems()

    function step(delta) {
        const target = pages.currentIndex + delta
        if (target < 0 || target >= slots.length)
            return
        pages.currentIndex = target
    }

    ListView {
        id: pages
        objectName: "heroPages"
        anchors.fill: parent
        orientation: ListView.Horizontal
        snapMode: ListView.SnapOneItem
        highlightRangeMode: ListView.StrictlyEnforceRange
        highlightMoveDuration: 300
        boundsBehavior: Flickable.StopAtBounds
        clip: true
        model: root.slots
        delegate: HeroPage {
            required property int index
            required property var modelData
            width: pages.width
            height: pages.height
            content: modelData
            rank: index + 1
            // Pages lie side by side, one view wide each (placed after
            // they are made, so their own x is not yet theirs here).
            inView: index * pages.width < pages.contentX - pages.originX + pages.width
                    && (index + 1) * pages.width > pages.contentX - pages.originX
            open: root.open
        }
    }

    RailArrow {
        objectName: "heroPrevious"
        visible: root.slots.length >= 2
        x: 14
        anchors.verticalCenter: parent.verticalCenter
        iconSize: 24
        pointsLeft: true
        label: "Previous"
        enabled: root.index !== 0
        tap: function () { root.step(-1) }
    }
    RailArrow {
        objectName: "heroNext"
        visible: root.slots.length >= 2
        x: parent.width - 14 - width
        anchors.verticalCenter: parent.verticalCenter
        iconSize: 24
        label: "Next"
        enabled: root.index + 1 !== root.slots.length
        tap: function () { root.step(1) }
    }

    Row {
        objectName: "heroDots"
        visible: root.slots.length >= 2
        anchors.horizontalCenter: parent.horizontalCenter
        y: parent.height - 18 - height
        Repeater {
            model: root.slots.length
            delegate: Item {
                required property int index
                width: dot.width + 8
                height: 7
                Rectangle {
                    id: dot
                    x: 4
                    height: 7
                    radius: 3.5
                    width: index === root.index ? 20 : 7
                    color: index === root.index ? AppColors.accent : AppColors.alpha(AppColors.text, 0.35)
                    Behavior on width { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
                    Behavior on color { ColorAnimation { duration: 220 } }
                }
            }
        }
    }
}
