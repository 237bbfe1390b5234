import QtQuick
import Quorvane

// A placeholder box of a screen that waits for its first answer. Without a
// width or height of its own it takes its parent's. Inside a SkeletonShimmer
// it paints the shimmer's band where the band crosses it.
Rectangle {
    id: shape

    // The nearest SkeletonShimmer up the parents, or null.
    readonly property Item sweepHost: {
        for (let p = parent; p; p = p.parent) {
            if (p.sweepsSkeletons === true)
                return p
        }
        return null
    }
    readonly property var bandStops: sweepHost && sweepHost.sweeping ? sweepHost.bandAcross(shape, sweepHost.sweep) : null

    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    color: AppColors.placeholder
    gradient: bandStops ? bandGradient : undefined

    property Gradient bandGradient: Gradient {
        orientation: Gradient.Horizontal
        GradientStop { position: shape.bandStops ? shape.bandStops[0][0] : 0; color: shape.bandStops ? shape.bandStops[0][1] : shape.color }
        GradientStop { position: shape.bandStops ? shape.bandStops[1][0] : 0; color: shape.bandStops ? shape.bandStops[1][1] : shape.color }
        GradientStop { position: shape.bandStops ? shape.bandStops[2][0] : 0; color: shape.bandStops ? shape.bandStops[2][1] : shape.color }
        GradientStop { position: shape.bandStops ? shape.bandStops[3][0] : 0; color: shape.bandStops ? shape.bandStops[3][1] : shape.color }
        GradientStop { position: shape.bandStops ? shape.bandStops[4][0] : 1; color: shape.bandStops ? shape.bandStops[4][1] : shape.color }
    }
}
