import QtQuick
import Quorvane

// A fully rounded track with a fill from the left: no fill at 0 or below,
// else the fraction clamped to 0.06 .. 1, in a gradient when one is given.
Rectangle {
    id: track
    property real fraction: 0
    property color fillColor: AppColors.accent
    // Colours of a left-to-right gradient, or an empty list.
    property var gradientColours: []
    readonly property real fill: StatCharts.trackFill(fraction)

    height: 8
    radius: height / 2
    color: AppColors.background

    Rectangle {
        objectName: "statTrackFill"
        visible: track.fill > 0
        width: track.width * track.fill
        height: track.height
        radius: track.radius
        color: track.fillColor
        gradient: track.gradientColours && track.gradientColours.length > 1 ? fillGradient : null
        Gradient {
            id: fillGradient
            orientation: Gradient.Horizontal
            GradientStop { position: 0; color: track.gradientColours.length > 1 ? track.gradientColours[0] : track.fillColor }
            GradientStop { position: 1; color: track.gradientColours.length > 1 ? track.gradientColours[track.gradientColours.length - 1] : track.fillColor }
        }
    }
}
