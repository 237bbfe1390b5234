import QtQuick
import Qt5Compat.GraphicalEffects

// Clips its content to a rounded rectangle (only the bottom corners with
// squareTop). Over a plain colour (`surround`) the corners are painted over
// in that colour: a plain clip and a few small pieces, no off-screen layer.
// Otherwise an opacity mask clips them; under the software renderer that
// content shows unclipped.
Item {
    id: root
    default property alias content: holder.data
    property real radius: 0
    property bool squareTop: false
    // The plain colour around the clip, or transparent to mask instead.
    property color surround: "transparent"
    readonly property bool paintsCorners: surround.a > 0
    readonly property bool effectsAvailable: GraphicsInfo.api !== GraphicsInfo.Software
                                             && GraphicsInfo.api !== GraphicsInfo.Unknown

    readonly property bool masks: !paintsCorners && radius > 0 && effectsAvailable

    Item {
        id: maskShape
        anchors.fill: parent
        visible: false
        layer.enabled: root.masks
        Rectangle {
            visible: root.masks
            y: root.squareTop ? -root.radius : 0
            width: parent.width
            height: parent.height + (root.squareTop ? root.radius : 0)
            radius: root.radius
        }
    }

    Item {
        id: holder
        anchors.fill: parent
        clip: root.paintsCorners
        layer.enabled: root.masks
        layer.effect: OpacityMask { maskSource: maskShape }
    }

    // The corner covers: in each corner square a ring in the surround colour
    // whose inner edge is the rounded corner.
    Repeater {
        model: root.paintsCorners && root.radius > 0 ? (root.squareTop ? [2, 3] : [0, 1, 2, 3]) : []
        delegate: Item {
            required property int modelData
            readonly property bool atLeft: modelData % 2 === 0
            readonly property bool atTop: modelData < 2
            readonly property real ring: root.radius
            x: atLeft ? 0 : root.width - root.radius
            y: atTop ? 0 : root.height - root.radius
            width: root.radius
            height: root.radius
            clip: true
            Rectangle {
                x: (parent.atLeft ? root.radius : 0) - root.radius - parent.ring
                y: (parent.atTop ? root.radius : 0) - root.radius - parent.ring
                width: 2 * (root.radius + parent.ring)
                height: width
                radius: width / 2
                color: "transparent"
                border.width: parent.ring
                border.color: root.surround
                antialiasing: true
            }
        }
    }
}
