import QtQuick
import QtQuick.Controls

// The page transition of a push with card flights: the new page fades in
// over 450 ms on the emphasized-decelerate curve while the page under it
// stays in place. `use` puts these transitions on a navigator for one push;
// `restore` gives it back its own.
QtObject {
    id: route
    property var saved: null

    readonly property Transition enter: Transition {
        NumberAnimation {
            property: "opacity"
            from: 0
            to: 1
            duration: 450
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.05, 0.7, 0.1, 1.0, 1, 1]
        }
    }
    // The calling page stays shown under the fading page until it is in.
    readonly property Transition stay: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 1; duration: 450 }
    }

    function use(navigator) {
        saved = {enter: navigator.pushEnter, exit: navigator.pushExit}
        navigator.pushEnter = enter
        navigator.pushExit = stay
    }
    function restore(navigator) {
        if (!saved)
            return
        navigator.pushEnter = saved.enter
        navigator.pushExit = saved.exit
        saved = null
    }
}
