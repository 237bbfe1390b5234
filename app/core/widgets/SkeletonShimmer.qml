import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvane

// Sweeps a light band across a skeleton layout, once every 1.4 seconds. The
// band shows only on the painted placeholder shapes, never on the gaps
// between them. With reduced motion, or under the software renderer, the
// layout shows as it is. The sweep starts once the window has drawn the plain
// layout, and the mask (two off-screen layers and a shader) is made only when
// the band first reaches the layout (at t = 0.1; it starts wholly to its
// left): neither holds up the frame that first shows the placeholders, and a
// skeleton replaced before the band arrives never pays for them.
Item {
    id: root

    default property alias content: holder.data
    readonly property bool sweeping: motion.running && effectsAvailable
    readonly property real sweep: motion.t
    readonly property bool effectsAvailable: GraphicsInfo.api !== GraphicsInfo.Software
                                             && GraphicsInfo.api !== GraphicsInfo.Unknown
    property bool layoutDrawn: false
    property bool bandArrived: false
    onSweepChanged: if (!bandArrived && sweep > 0.1) bandArrived = true

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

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

    Loader {
        anchors.fill: parent
        active: root.sweeping && root.bandArrived
        sourceComponent: Item {
            Item {
                id: band
                anchors.fill: parent
                visible: false
                Rectangle {
                    x: root.width * (2 * root.sweep - 1)
                    width: root.width
                    height: parent.height
                    gradient: Gradient {
                        orientation: Gradient.Horizontal
                        GradientStop { position: 0.0; color: AppColors.alpha(AppColors.shimmer, 0) }
                        GradientStop { position: 0.2; color: AppColors.alpha(AppColors.shimmer, 0) }
                        GradientStop { position: 0.5; color: AppColors.shimmer }
                        GradientStop { position: 0.8; color: AppColors.alpha(AppColors.shimmer, 0) }
                        GradientStop { position: 1.0; color: AppColors.alpha(AppColors.shimmer, 0) }
                    }
                }
            }
            // The band times the layout's own alpha: drawn over the layout,
            // that is the band composed source-atop.
            OpacityMask {
                anchors.fill: parent
                source: band
                maskSource: holder
            }
        }
    }
}
