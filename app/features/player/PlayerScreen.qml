import QtQuick
import QtQuick.Controls
import Quorvane

// The player route over a black page, bottom to top: the picture (a spinner
// until the start is done; the failure with Close and, where it helps,
// Retry instead of it), the buffer readout, the keys scope with the overlay
// controls and the next-episode prompt, and in the floating window its own
// controls. It fades in and out over 160 ms.
Rectangle {
    id: root
    objectName: "playerScreen"

    property PlayerScreenState screenState
    readonly property var layers: screenState ? screenState.layers : ({})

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
        // The host's menu commands that the keys and the controls carry out.
        function onWindowCommandReceived(command) {
            switch (command) {
            case "playPause": keys.link.wake(); break
            case "seekBack": keys.seekFromKey(-10); break
            case "seekForward": keys.seekFromKey(10); break
            case "jumpBack": keys.seekFromKey(-60); break
            case "jumpForward": keys.seekFromKey(60); break
            case "volumeUp": keys.link.volumeBy(0.05); break
            case "volumeDown": keys.link.volumeBy(-0.05); break
            case "mute": keys.link.toggleMute(); break
            case "cycleSubtitle": root.screenState.cycleSubtitle(); break
            case "cycleAudio": root.screenState.cycleAudio(); break
            case "shortcuts": root.screenState.showShortcuts(); break
            }
        }
        function onControlsWakeRequested() { keys.link.wake() }
    }

    Component.onCompleted: if (screenState) screenState.attachView(root)

    // Kept drawing from the start: its render context must exist before the
    // media opens. It lies where the picture fit puts it.
    Item {
        objectName: "playerPicture"
        anchors.fill: parent
        clip: true
        visible: root.layers.picture !== false

        VideoView {
            id: video
            objectName: "playerVideo"
            readonly property rect area: root.screenState
                ? (root.screenState.fitLabel, root.screenState.videoAspect,
                   root.screenState.pictureRect(root.width, root.height))
                : Qt.rect(0, 0, root.width, root.height)
            x: area.x
            y: area.y
            width: area.width
            height: area.height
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
    }

    BufferReadout {
        x: 16
        y: 66
        width: parent.width - 32
        visible: root.layers.bufferReadout === true
        player: root.screenState ? root.screenState.player : null
        connecting: root.layers.spinner === true
        compact: root.screenState !== null && root.screenState.chromeVisible
        fileKey: root.screenState ? root.screenState.playingFileKey : ""
        totalBytes: root.screenState ? root.screenState.playingSizeBytes : 0
    }

    // The "player-keys" scope, the overlay controls, their prompt.
    PlayerControlsLayer {
        id: keys
        screenState: root.screenState
        pip: root.layers.pipControls === true
    }

    // Over the controls' shading, so that the text keeps the viewer's
    // colour; it takes no input.
    SubtitleLayer {
        anchors.fill: parent
        tracks: root.screenState ? root.screenState.tracks : null
        chromeVisible: root.screenState !== null && root.screenState.chromeVisible && root.layers.controls === true
    }

    BusySpinner {
        objectName: "playerSpinner"
        anchors.centerIn: parent
        size: 26
        strokeWidth: 2
        color: AppColors.accent
        visible: root.layers.spinner === true
    }

    Rectangle {
        anchors.fill: parent
        visible: root.layers.errorPanel === true
        color: "black"

        Column {
            objectName: "playerFailure"
            anchors.centerIn: parent
            width: root.width - 80
            spacing: 20

            Text {
                objectName: "playerFailureText"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.screenState ? root.screenState.error : ""
                textFormat: Text.PlainText
                color: AppColors.text
                font: AppTypography.bodyStyle(14).font
                wrapMode: Text.Wrap
            }
            RetryButton {
                objectName: "playerRetry"
                anchors.horizontalCenter: parent.horizontalCenter
                visible: root.layers.retry === true
                emphasized: true
                label: "Retry"
                action: function() { root.screenState.retryStart() }
            }
            RetryButton {
                objectName: "playerClose"
                anchors.horizontalCenter: parent.horizontalCenter
                emphasized: root.layers.retry !== true
                label: "Close"
                action: function() { root.screenState.close() }
            }
        }
    }

    Loader {
        objectName: "pipControlsHolder"
        anchors.fill: parent
        active: root.layers.pipControls === true
        sourceComponent: PipControls {
            player: root.screenState.player
            label: root.screenState.pipLabel
            closeAction: function() { root.screenState.closeFromPip() }
            restoreAction: function() { root.screenState.exitPip() }
            // The screen's own toggle, so that a pause made here is
            // remembered as the viewer's.
            playPauseAction: function() { root.screenState.togglePlayPause() }
            prevEpisodeAction: root.screenState.hasPrevEpisode ? function() { root.screenState.prevEpisode() } : null
            nextEpisodeAction: root.screenState.hasNextEpisode ? function() { root.screenState.nextEpisode() } : null
        }
    }
}
