import QtQuick
import QtQuick.Shapes
import Quorvane

// The pull-to-refresh mark: a round surface-coloured disc that comes down
// with the pull, its accent arc growing to a full turn's three quarters at
// the distance that refreshes on release, then turning while the refresh runs.
Item {
    id: root
    objectName: "pullIndicator"

    // Pixels pulled past the top (0 when not pulled).
    property real pull: 0
    property bool refreshing: false
    property real threshold: 72
    readonly property real progress: Math.max(0, Math.min(1, pull / threshold))
    readonly property bool armed: pull >= threshold

    width: 40
    height: 40
    visible: pull > 4 || refreshing
    y: refreshing ? 16 : -height + Math.min(pull, threshold * 1.4) * 0.8
    opacity: refreshing ? 1 : Math.min(1, pull / 24)

    Behavior on y {
        enabled: root.refreshing
        NumberAnimation { duration: 160; easing.type: Easing.OutCubic }
    }

    SoftShadow {
        radius: 20
        blur: 8
        offsetY: 2
        color: Qt.rgba(0, 0, 0, 0.35)
    }

    Rectangle {
        anchors.fill: parent
        radius: 20
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.alpha(AppColors.outline, 0.6)
    }

    Shape {
        id: arc
        objectName: "pullArc"
        readonly property real size: 22
        readonly property real sweep: root.refreshing ? 270 : 20 + 250 * root.progress
        x: (root.width - size) / 2
        y: (root.height - size) / 2
        width: size
        height: size
        rotation: root.refreshing ? 0 : root.progress * 200
        opacity: root.refreshing || root.armed ? 1 : 0.45 + 0.4 * root.progress
        ShapePath {
            strokeColor: AppColors.accent
            strokeWidth: 2.5
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            PathAngleArc {
                centerX: arc.size / 2
                centerY: arc.size / 2
                radiusX: (arc.size - 2.5) / 2
                radiusY: (arc.size - 2.5) / 2
                startAngle: -90
                sweepAngle: arc.sweep
            }
        }
        RotationAnimator on rotation {
            from: 0
            to: 360
            duration: 900
            loops: Animation.Infinite
            running: root.refreshing && root.visible
        }
    }
}
