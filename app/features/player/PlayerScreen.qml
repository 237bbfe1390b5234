import QtQuick
import QtQuick.Controls
import Quorvane

// The full-screen player route: the video, a spinner while the start is
// under way, and the failure message with Close and, where it helps, Retry.
// It fades in and out over 160 ms.
Rectangle {
    id: root
    objectName: "playerScreen"

    property PlayerScreenState screenState

    readonly property bool failed: screenState !== null && screenState.error.length > 0
    readonly property bool loading: screenState !== null && !screenState.ready && !failed

    color: "black"
    opacity: 0
    focus: true

    NumberAnimation on opacity {
        id: fadeIn
        from: 0
        to: 1
        duration: 160
        running: true
    }

    NumberAnimation {
        id: fadeOut
        target: root
        property: "opacity"
        to: 0
        duration: 160
        onFinished: root.leave()
    }

    function leave() {
        const view = root.StackView.view
        if (view && root.StackView.index > 0)
            view.pop(view.get(root.StackView.index - 1), StackView.Immediate)
    }

    Connections {
        target: root.screenState
        function onCloseRequested() {
            fadeIn.stop()
            fadeOut.start()
        }
    }

    Component.onCompleted: if (screenState) screenState.watchWindow(Window.window)

    // Kept drawing from the start: its render context must exist before the
    // media opens.
    VideoView {
        id: video
        objectName: "playerVideo"
        anchors.fill: parent
        player: root.screenState ? root.screenState.player : null
        softwareRender: root.screenState ? root.screenState.softwareRender : false
        onReady: if (root.screenState) root.screenState.videoReady()
        onHasPictureChanged: if (root.screenState) root.screenState.setPictureShown(hasPicture)
        Component.onCompleted: {
            if (!root.screenState)
                return
            root.screenState.setPictureShown(hasPicture)
            if (renderReady)
                root.screenState.videoReady()
        }
    }

    // The controls, their keys, panels and the next-episode prompt.
    PlayerControlsLayer {
        screenState: root.screenState
    }

    // Stand-in controls until the player's own controls come: previous and
    // next episode, the next quality, a 15-minute sleep timer.
    Row {
        objectName: "playerStandInStrip"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 28
        spacing: 10
        visible: root.screenState !== null && !root.failed && root.screenState.ready

        RetryButton {
            objectName: "stripPrevious"
            label: "Previous"
            visible: root.screenState !== null && root.screenState.hasPrevEpisode
            action: function() { root.screenState.prevEpisode() }
        }
        RetryButton {
            objectName: "stripNext"
            label: "Next"
            visible: root.screenState !== null && root.screenState.hasNextEpisode
            action: function() { root.screenState.nextEpisode() }
        }
        RetryButton {
            objectName: "stripQuality"
            label: "Next quality"
            visible: root.screenState !== null && root.screenState.optionCount > 1
            action: function() {
                const s = root.screenState
                s.switchQuality((s.optionIndex + 1) % s.optionCount)
            }
        }
        RetryButton {
            objectName: "stripSleep"
            label: root.screenState !== null && root.screenState.sleepChoice >= 0 ? "Sleep off" : "Sleep 15 min"
            // 1: fifteen minutes; -1: off.
            action: function() { root.screenState.armSleep(root.screenState.sleepChoice >= 0 ? -1 : 1) }
        }
    }

    SubtitleLayer { anchors.fill: parent; tracks: root.screenState ? root.screenState.tracks : null }
    BufferReadout {
        x: 16; y: 66; width: parent.width - 32
        player: root.screenState ? root.screenState.player : null
        connecting: root.loading
        fileKey: root.screenState ? root.screenState.playingFileKey : ""
        totalBytes: root.screenState ? root.screenState.playingSizeBytes : 0
    }

    BusySpinner {
        objectName: "playerSpinner"
        anchors.centerIn: parent
        size: 36
        strokeWidth: 2.5
        visible: root.loading
    }

    Rectangle {
        anchors.fill: parent
        visible: root.failed
        color: "black"

        Column {
            objectName: "playerFailure"
            anchors.centerIn: parent
            width: Math.min(520, root.width - 64)
            spacing: 22

            Text {
                objectName: "playerFailureText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.screenState ? root.screenState.error : ""
                textFormat: Text.PlainText
                color: AppColors.text
                font: AppTypography.headStyle(17).font
                wrapMode: Text.Wrap
            }

            Row {
                anchors.horizontalCenter: parent.horizontalCenter
                spacing: 12

                RetryButton {
                    objectName: "playerRetry"
                    visible: root.screenState !== null && root.screenState.errorRetryable
                    label: "Retry"
                    action: function() { root.screenState.retryStart() }
                }
                RetryButton {
                    objectName: "playerClose"
                    label: "Close"
                    action: function() { root.screenState.close() }
                }
            }
        }
    }
}
