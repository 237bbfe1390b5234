import QtQuick
import Quorvane

// Sweeps a light band across a skeleton layout, once every 1.4 seconds. The
// band shows only on the painted placeholder shapes, never on the gaps
// between them: each Skeleton inside paints its own stretch of the band as a
// gradient of its fill (see bandAcross), so the sweep needs no off-screen
// layer, mask or shader. With reduced motion, or under the software renderer,
// the layout shows as it is. The sweep starts once the window has drawn the
// plain layout, so it never holds up the frame that first shows the
// placeholders.
Item {
    id: root

    default property alias content: holder.data
    readonly property bool sweeping: motion.running && effectsAvailable
    readonly property real sweep: motion.t
    readonly property bool effectsAvailable: GraphicsInfo.api !== GraphicsInfo.Software
                                             && GraphicsInfo.api !== GraphicsInfo.Unknown
    // Marks this item to the shapes inside, which look for it up their parents.
    readonly property bool sweepsSkeletons: true
    property bool layoutDrawn: false

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    // The band is as wide as the layout and moves from wholly left of it
    // (t = 0) to wholly right (t = 1). Its colour rises linearly from none at
    // a fifth of its width to the full shimmer colour at its middle and falls
    // back to none at four fifths. Over an opaque shape that is the shape's
    // colour mixed towards the shimmer colour, linear between those three
    // points: exactly a gradient with stops there. Returns the five stops
    // ([position, colour], positions within the shape, 0 to 1) for `shape`
    // at `t`, or null when the band misses it.
    function bandAcross(shape, t) {
        const w = shape.width
        if (w <= 0 || width <= 0)
            return null
        const left = mapFromItem(shape, 0, 0).x
        const start = width * (2 * t - 0.8), peak = width * (2 * t - 0.5), end = width * (2 * t - 0.2)
        if (end <= left || start >= left + w)
            return null
        const base = AppColors.placeholder, lit = AppColors.shimmer
        const colourAt = function (x) {
            const a = x <= start || x >= end ? 0 : x < peak ? (x - start) / (peak - start) : (end - x) / (end - peak)
            return Qt.rgba(base.r + (lit.r - base.r) * a, base.g + (lit.g - base.g) * a,
                           base.b + (lit.b - base.b) * a, 1)
        }
        const stopAt = function (x) {
            const u = Math.min(1, Math.max(0, (x - left) / w))
            return [u, colourAt(left + u * w)]
        }
        return [stopAt(left), stopAt(start), stopAt(peak), stopAt(end), stopAt(left + w)]
    }

    Connections {
        target: root.Window.window
        enabled: !root.layoutDrawn && root.visible && root.effectsAvailable
        function onFrameSwapped() { root.layoutDrawn = true }
    }

    ShimmerMotion {
        id: motion
        active: root.visible && root.effectsAvailable && root.layoutDrawn
    }

    Item {
        id: holder
        anchors.fill: parent
    }
}
