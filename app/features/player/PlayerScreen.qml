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
        Component.onCompleted: if (renderReady && root.screenState) root.screenState.videoReady()
    }

    BusySpinner {
        objectName: "playerSpinner"
        anchors.centerIn: parent
        size: 36
        strokeWidth: 2.5
        visible: root.loading
    }

    // The controls, their keys, panels and the next-episode prompt.
    PlayerControlsLayer {
        screenState: root.screenState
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
