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
