import QtQuick
import Quorvane

// A soft shadow behind a rounded shape of the parent's size: a glow of
// `blur` pixels around the shape, moved down by offsetY. A plain picture made
// once per shape (SoftShadowImages) and stretched as a nine-patch: no shader,
// no off-screen layer.
Item {
    id: root
    property real radius: 0
    property real blur: 12
    property real offsetY: 4
    property color color: Qt.rgba(0, 0, 0, 0.35)

    anchors.fill: parent

    // The glow's corner, as wide as the blur beyond the shape's own corner
    // but never beyond half the shape.
    readonly property real corner: Math.max(0, Math.min(radius + blur, Math.min(width, height) / 2 + blur))
    readonly property real reach: blur + corner
    readonly property var shape: visible && width > 0 && height > 0
                                 ? SoftShadowImages.shape(blur, 0.1, corner, color, width + 2 * reach,
                                                          height + 2 * reach)
                                 : ({})

    BorderImage {
        objectName: "softShadow"
        x: -root.reach
        y: root.offsetY - root.reach
        width: root.width + 2 * root.reach
        height: root.height + 2 * root.reach
        source: root.shape.source || ""
        border.left: root.shape.borderX || 0
        border.right: root.shape.borderX || 0
        border.top: root.shape.borderY || 0
        border.bottom: root.shape.borderY || 0
        smooth: true
    }
}
