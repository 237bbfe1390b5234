import QtQuick
import Quorvane

// The guide's pane: when the guide's paneKey changes the new pane fades in
// (220 ms, ease-out cubic) over the old one fading out (ease-in cubic), and
// the box animates its height to the new pane (300 ms, ease-out cubic, from
// the top). While the key stays, a change of the pane swaps it in place.
// Instant with reduced motion (the height then takes 1 ms).
Item {
    id: root

    property EpisodeGuideState guide: null
    // pane → Component
    property var componentFor: function (pane) { return null }

    property bool firstIsLive: true
    // The pane key the live pane was built for.
    property string liveKey
    readonly property Item current: firstIsLive ? first.item : second.item

    clip: true
    implicitHeight: current ? current.implicitHeight : 0
    height: implicitHeight
    Behavior on height {
        NumberAnimation { duration: AppMotion.reducedMotion ? 1 : 300; easing.type: Easing.OutCubic }
    }

    Component.onCompleted: if (guide) { first.pane = guide.pane; liveKey = guide.paneKey }

    // A change of state that comes with a new key is the incoming pane's: the
    // outgoing one keeps what it shows while it fades (the state tells the
    // change before the key).
    Connections {
        target: root.guide
        function onPaneKeyChanged() {
            root.firstIsLive = !root.firstIsLive
            const incoming = root.firstIsLive ? first : second
            root.liveKey = root.guide.paneKey
            // Always a new pane: the loader may still hold the one it faded
            // out a moment ago (a season's rail is never reused for another).
            incoming.pane = ""
            incoming.pane = root.guide.pane
        }
        function onStateChanged() {
            if (root.guide.paneKey !== root.liveKey)
                return
            const live = root.firstIsLive ? first : second
            live.pane = root.guide.pane
        }
    }

    Loader {
        id: first
        property string pane: ""
        readonly property bool live: root.firstIsLive
        width: root.width
        sourceComponent: pane.length > 0 ? root.componentFor(pane) : null
        opacity: live ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: AppMotion.reducedMotion ? 0 : 220
                easing.type: first.live ? Easing.OutCubic : Easing.InCubic
            }
        }
        onOpacityChanged: if (!live && opacity === 0) pane = ""
    }
    Loader {
        id: second
        property string pane: ""
        readonly property bool live: !root.firstIsLive
        width: root.width
        sourceComponent: pane.length > 0 ? root.componentFor(pane) : null
        opacity: live ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: AppMotion.reducedMotion ? 0 : 220
                easing.type: second.live ? Easing.OutCubic : Easing.InCubic
            }
        }
        onOpacityChanged: if (!live && opacity === 0) pane = ""
    }
}
