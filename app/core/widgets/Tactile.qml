import QtQuick
import Quorvane

// Press feedback: the content shrinks to pressedScale while a pointer holds
// it (no ripple). `tap` and `longPress` are functions or null; a right click
// counts as a long press. The whole rectangle takes the pointer: a press is
// held by the innermost Tactile under it, so a button on a card taps only the
// button (a flicking list still takes over a drag).
Item {
    id: root

    default property alias content: holder.data
    property real pressedScale: 0.955
    property var tap: null
    property var longPress: null
    readonly property bool pressed: primary.pressed
    readonly property real contentScale: motion.scale
    // A list of many such items scrolled at length: the content is drawn once
    // into a texture of its own, again only when something in it changes, and
    // scrolling moves that one picture instead of every text and image in it.
    // Only what lies within the item's rectangle is drawn then.
    property bool flattened: false

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    PressMotion {
        id: motion
        pressed: primary.pressed
        pressedScale: root.pressedScale
    }

    Item {
        id: holder
        objectName: "tactileContent"
        anchors.fill: parent
        scale: motion.scale
        layer.enabled: root.flattened
        // Sampled as is, so that text stays sharp at any scroll offset, but
        // while the press scales it.
        layer.smooth: motion.scale !== 1
    }

    TapHandler {
        id: primary
        acceptedButtons: Qt.LeftButton
        gesturePolicy: TapHandler.WithinBounds
        // Without a long-press action a long hold still ends in a tap.
        longPressThreshold: root.longPress ? 0.5 : 3600
        onTapped: if (root.tap) root.tap()
        onLongPressed: if (root.longPress) root.longPress()
    }

    TapHandler {
        acceptedButtons: Qt.RightButton
        enabled: !!root.longPress
        gesturePolicy: TapHandler.WithinBounds
        onTapped: if (root.longPress) root.longPress()
    }

    HoverHandler {
        enabled: !!root.tap || !!root.longPress
        cursorShape: Qt.PointingHandCursor
    }
}
