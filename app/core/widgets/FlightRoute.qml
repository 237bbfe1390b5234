import QtQuick
import QtQuick.Controls

// The page transitions of card flights on one navigator. A push with flights
// fades the new page in over 450 ms on the emphasized-decelerate curve while
// the page under it stays in place (`use` puts these transitions on the
// navigator for that one push, `restore` gives it back its own). While such a
// page is on top, a pop fades it out over 300 ms on the emphasized-accelerate
// curve, the page under it shown as it is (`useBack` / `restoreBack`).
QtObject {
    id: route
    property var saved: null
    property var savedBack: null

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
    readonly property Transition leave: Transition {
        NumberAnimation {
            property: "opacity"
            from: 1
            to: 0
            duration: 300
            easing.type: Easing.BezierSpline
            easing.bezierCurve: [0.3, 0.0, 0.8, 0.15, 1, 1]
        }
    }
    // The page under the leaving one is shown at once and stays put.
    readonly property Transition stayBack: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 1; duration: 300 }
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
    function useBack(navigator) {
        if (savedBack)
            return
        savedBack = {enter: navigator.popEnter, exit: navigator.popExit}
        navigator.popEnter = stayBack
        navigator.popExit = leave
    }
    function restoreBack(navigator) {
        if (!savedBack)
            return
        navigator.popEnter = savedBack.enter
        navigator.popExit = savedBack.exit
        savedBack = null
    }
}
