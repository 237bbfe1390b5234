import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvane

// A card flight: a copy of a card's picture (the same image source and decode
// size, so the decoded image is reused) moves in a straight line from one
// rectangle in window coordinates to another while its corner radius moves
// from `fromRadius` to `toRadius`, on an emphasized curve. Put it over the
// window's content (a child of the window's content item); `fly()` starts it,
// `landed` tells when it is over, and the copy hides itself. With reduced
// motion nothing flies and `landed` comes at once.
Item {
    id: root
    objectName: "cardFlight"

    property url source
    property int decodeWidth: 0
    property rect from
    property rect to
    // The item the copy lands on: `to` follows its place in the window while
    // the copy flies (the page under it may still be laying out).
    property Item toItem: null
    property string flightTag
    property real fromRadius: 24
    property real toRadius: 24
    property int duration: 450
    readonly property bool flying: motion.running
    property real progress: 0
    onProgressChanged: follow()

    signal landed()

    function follow() {
        if (toItem)
            to = toItem.mapToItem(root, 0, 0, toItem.width, toItem.height)
    }

    function fly() {
        follow()
        if (AppMotion.reducedMotion) {
            progress = 1
            landed()
            return
        }
        motion.stop()
        progress = 0
        motion.start()
    }

    anchors.fill: parent
    z: 950
    visible: motion.running

    NumberAnimation {
        id: motion
        target: root
        property: "progress"
        from: 0
        to: 1
        duration: root.duration
        easing.type: Easing.BezierSpline
        // Emphasized decelerate, both ways.
        easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
        onFinished: root.landed()
    }

    Item {
        id: card
        objectName: "cardFlightCopy"
        x: root.from.x + (root.to.x - root.from.x) * root.progress
        y: root.from.y + (root.to.y - root.from.y) * root.progress
        width: root.from.width + (root.to.width - root.from.width) * root.progress
        height: root.from.height + (root.to.height - root.from.height) * root.progress
        readonly property real radius: root.fromRadius + (root.toRadius - root.fromRadius) * root.progress

        Image {
            id: picture
            objectName: "cardFlightPicture"
            anchors.fill: parent
            source: root.source
            sourceSize.width: root.decodeWidth > 0 ? root.decodeWidth : undefined
            fillMode: Image.PreserveAspectCrop
            visible: false
        }
        Rectangle {
            id: shape
            anchors.fill: parent
            radius: card.radius
            visible: false
        }
        OpacityMask {
            anchors.fill: parent
            source: picture
            maskSource: shape
        }
    }
}
