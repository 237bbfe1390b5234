import QtQuick
import Qt5Compat.GraphicalEffects

// Clips its content to a rounded rectangle (only the bottom corners with
// squareTop). Under the software renderer the content shows unclipped.
Item {
    id: root
    default property alias content: holder.data
    property real radius: 0
    property bool squareTop: false
    readonly property bool effectsAvailable: GraphicsInfo.api !== GraphicsInfo.Software
                                             && GraphicsInfo.api !== GraphicsInfo.Unknown

    Item {
        id: maskShape
        anchors.fill: parent
        visible: false
        layer.enabled: true
        Rectangle {
            y: root.squareTop ? -root.radius : 0
            width: parent.width
            height: parent.height + (root.squareTop ? root.radius : 0)
            radius: root.radius
        }
    }

    Item {
        id: holder
        anchors.fill: parent
        layer.enabled: root.radius > 0 && root.effectsAvailable
        layer.effect: OpacityMask { maskSource: maskShape }
    }
}
