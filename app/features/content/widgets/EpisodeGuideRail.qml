import QtQuick
import Quorvane

// One season's rail of episode cards in fixed 276 px slots (only the cards in
// view are built). While the pointer is over it, arrows page it by the cards
// in view less one; it opens at the resume episode after its first frame. A
// horizontal wheel scrolls it, a vertical one goes on to the page.
Item {
    id: root
    objectName: "guideRail"

    property EpisodeGuideState guide: null
    property int openingIndex: -1

    property bool canLeft: false
    property bool canRight: false
    readonly property bool hovering: hover.hovered
    readonly property alias list: strip
    property bool opened: false

    implicitHeight: EpisodeGuideLayout.railHeight(DesktopShell.textScale)

    function offset() { return strip.contentX - strip.originX }
    function maxOffset() { return Math.max(0, strip.contentWidth - strip.width) }
    function check() {
        const o = offset()
        const left = o > 4
        const right = maxOffset() - o > 4
        if (left !== canLeft) canLeft = left
        if (right !== canRight) canRight = right
    }
    function scrollBy(direction) {
        if (strip.width <= 0)
            return
        slide.to = strip.originX + EpisodeGuideLayout.pagingTarget(offset(), maxOffset(), strip.width, direction)
        slide.restart()
    }
    function openAtStart() {
        opened = true
        if (openingIndex > 0)
            strip.contentX = strip.originX + EpisodeGuideLayout.openingOffset(openingIndex, maxOffset())
        check()
    }

    ListView {
        id: strip
        objectName: "guideRailList"
        anchors.fill: parent
        orientation: ListView.Horizontal
        boundsBehavior: Flickable.DragAndOvershootBounds
        spacing: 0
        cacheBuffer: 0
        reuseItems: true
        // Moved by the arrows and the wheel only: a list that took pointer
        // input would keep a vertical wheel from the page.
        interactive: false
        clip: true
        model: root.guide ? root.guide.episodes : null
        delegate: Item {
            id: slot
            required property int index
            required property int number
            required property string title
            required property string subtitle
            required property url picture
            required property real progress
            required property bool watched
            required property bool starting
            objectName: "guideSlot" + index
            width: 276
            height: strip.height
            // A slot parked for reuse is hidden and shows no still (its card
            // lets it go).
            property bool parked: false
            visible: !parked
            ListView.onPooled: parked = true
            ListView.onReused: parked = false
            EpisodeGuideCard {
                objectName: "guideCard" + slot.index
                number: slot.number
                title: slot.title
                subtitle: slot.subtitle
                picture: slot.parked ? "" : slot.picture
                progress: slot.progress
                watched: slot.watched
                starting: slot.starting
                play: function () { if (root.guide) root.guide.play(slot.index) }
            }
        }
        onContentXChanged: root.check()
        onContentWidthChanged: Qt.callLater(root.check)
        onWidthChanged: Qt.callLater(root.check)
        onCountChanged: Qt.callLater(root.check)
    }

    // The opening jump waits for the rail's first swapped frame.
    Connections {
        target: root.Window.window
        enabled: !root.opened
        function onFrameSwapped() { Qt.callLater(root.openAtStart) }
    }

    NumberAnimation {
        id: slide
        target: strip
        property: "contentX"
        duration: 300
        easing.type: Easing.OutCubic
    }

    // Wheel: a mostly horizontal turn scrolls the rail; a vertical one is left
    // to the page.
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            const dx = wheel.pixelDelta.x !== 0 ? wheel.pixelDelta.x : wheel.angleDelta.x
            const dy = wheel.pixelDelta.y !== 0 ? wheel.pixelDelta.y : wheel.angleDelta.y
            if (Math.abs(dx) <= Math.abs(dy)) {
                wheel.accepted = false
                return
            }
            slide.stop()
            const o = Math.max(0, Math.min(root.maxOffset(), root.offset() - dx))
            strip.contentX = strip.originX + o
            wheel.accepted = true
        }
    }

    HoverHandler { id: hover }

    RailArrow {
        objectName: "guideArrowLeft"
        visible: root.hovering
        x: 10
        anchors.verticalCenter: parent.verticalCenter
        enabled: root.canLeft
        pointsLeft: true
        label: "Scroll left"
        Accessible.onPressAction: if (root.canLeft) root.scrollBy(-1)
        tap: function () { root.scrollBy(-1) }
    }
    RailArrow {
        objectName: "guideArrowRight"
        visible: root.hovering
        x: parent.width - 10 - width
        anchors.verticalCenter: parent.verticalCenter
        enabled: root.canRight
        label: "Scroll right"
        Accessible.onPressAction: if (root.canRight) root.scrollBy(1)
        tap: function () { root.scrollBy(1) }
    }
}
