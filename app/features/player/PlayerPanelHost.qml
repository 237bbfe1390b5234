import QtQuick
import QtQuick.Controls

// The frame a player side panel opens in: at the right edge of the window,
// vertically centred, 12 pixels from every edge, at most maxWidth and 46 %
// of the window wide, over the picture dimmed to half. It fades in while
// sliding 6 % of its width from the right (220 ms). Escape, a tap outside
// and the content's done() close it with no answer; the screen closing
// takes it away at once (dismiss()).
Popup {
    id: host
    objectName: "playerPanelHost"

    property real maxWidth: 440
    property bool settledOnce: false
    property var answerValue
    property bool answerGiven: false
    readonly property real targetX: parent ? parent.width - width - 12 : 0
    signal finished(var answer, bool answered)

    width: Math.min(maxWidth, (parent ? parent.width : 0) * 0.46)
    height: Math.min(loader.item ? loader.item.implicitHeight : 0, (parent ? parent.height : 0) - 24)
    x: targetX
    y: parent ? (parent.height - height) / 2 : 0
    padding: 0
    modal: true
    dim: true
    focus: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    background: Item {}

    Overlay.modal: Rectangle {
        objectName: "playerPanelBarrier"
        color: Qt.rgba(0, 0, 0, 0.5)
        Accessible.name: "Dismiss"
    }

    contentItem: Loader {
        id: loader
        clip: true
    }

    enter: Transition {
        NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 220; easing.type: Easing.OutCubic }
        NumberAnimation { property: "x"; from: host.targetX + host.width * 0.06; to: host.targetX; duration: 220; easing.type: Easing.OutCubic }
    }
    exit: Transition {
        NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 220; easing.type: Easing.InCubic }
        NumberAnimation { property: "x"; from: host.targetX; to: host.targetX + host.width * 0.06; duration: 220; easing.type: Easing.InCubic }
    }

    // Makes the content; answers it.
    function load(source, properties) {
        loader.setSource(source, properties)
        const item = loader.item
        if (!item)
            return null
        if (item.chosen)
            item.chosen.connect(function(value) { host.answer(value) })
        if (item.answered)
            item.answered.connect(function(record) { host.answer(record) })
        if (item.done)
            item.done.connect(function() { Qt.callLater(host.close) })
        return item
    }

    function answer(value) {
        if (settledOnce)
            return
        settledOnce = true
        answerValue = value
        answerGiven = true
        close()
    }

    // Closes at once, with no exit transition: the screen the panel acts on
    // is going (or relaunching), and nothing of it may stay over what shows
    // next.
    function dismiss() {
        exit = null
        close()
    }

    onClosed: {
        settledOnce = true
        finished(answerValue, answerGiven)
    }
}
