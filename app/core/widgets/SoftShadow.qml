import QtQuick
import Qt5Compat.GraphicalEffects

// A soft shadow behind a rounded shape of the parent's size. Drawn with a
// shader; left out under the software renderer, which has no shaders.
Item {
    id: root
    property real radius: 0
    property real blur: 12
    property real offsetY: 4
    property color color: Qt.rgba(0, 0, 0, 0.35)

    anchors.fill: parent

    Loader {
        anchors.fill: parent
        anchors.topMargin: root.offsetY
        anchors.bottomMargin: -root.offsetY
        active: root.visible && GraphicsInfo.api !== GraphicsInfo.Software && GraphicsInfo.api !== GraphicsInfo.Unknown
        sourceComponent: RectangularGlow {
            glowRadius: root.blur
            spread: 0.1
            color: root.color
            cornerRadius: root.radius + root.blur
        }
    }
}
