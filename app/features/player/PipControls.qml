import QtQuick
import QtQuick.Controls
import Quorvane

// The controls of the floating window: nothing shows until the mouse is
// over the window; then the close and "Back to full size" buttons, the
// episode code, the volume row, back / play / forward, the episode pills
// when the window is roomy and the seek bar. A drag anywhere no control
// takes moves the window.
Item {
    id: root
    objectName: "pipControls"

    property PlayerBackend player: null
    property var closeAction: null
    property var restoreAction: null
    property var playPauseAction: null
    property var prevEpisodeAction: null
    property var nextEpisodeAction: null
    property string label: ""

    readonly property bool hovered: hover.hovered
    readonly property bool roomy: pip.roomy(width, height)
    readonly property bool playing: player !== null && player.playing
    readonly property real duration: player !== null ? Math.floor(player.duration * 1000) : 0
    property bool dragging: false
    property real dragFraction: 0

    PipControlsState { id: pip; player: root.player }

    HoverHandler { id: hover }

    // Under everything: a drag that no control takes moves the window.
    MouseArea {
        objectName: "pipGrip"
        anchors.fill: parent
        property point pressAt
        onPressed: (mouse) => pressAt = Qt.point(mouse.x, mouse.y)
        onPositionChanged: (mouse) => {
            if (Math.abs(mouse.x - pressAt.x) + Math.abs(mouse.y - pressAt.y) >= 3) {
                pip.dragWindow()
                pressAt = Qt.point(-10000, -10000)
            }
        }
    }

    component PipButton: Item {
        id: button
        property var icon
        property string tip
        property bool prominent: false
        property var tap: null
        property string figure: ""
        width: prominent ? 52 : 44
        height: width
        Accessible.role: Accessible.Button
        Accessible.name: tip
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            visible: button.prominent
            color: Qt.rgba(0, 0, 0, 0.45)
        }
        AppIcon {
            anchors.centerIn: parent
            icon: button.icon
            size: button.prominent ? 24 : 20
            strokeWidth: 2
            color: "white"
        }
        Text {
            visible: button.figure.length > 0
            anchors.centerIn: parent
            text: button.figure
            color: "white"
            font.pixelSize: 7
            font.weight: Font.Bold
        }
        MouseArea { anchors.fill: parent; onClicked: if (button.tap) button.tap() }
        HoverHandler { id: buttonHover }
        ToolTip.visible: buttonHover.hovered
        ToolTip.delay: 500
        ToolTip.text: tip
    }

    component EdgeButton: Rectangle {
        id: edge
        property var icon
        property string text
        property string accessibleLabel
        property bool iconAfter: false
        property var tap: null
        height: 44
        width: row.implicitWidth + 20
        radius: 22
        color: Qt.rgba(0, 0, 0, 0.45)
        Accessible.role: Accessible.Button
        Accessible.name: accessibleLabel
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 6
            layoutDirection: edge.iconAfter ? Qt.RightToLeft : Qt.LeftToRight
            AppIcon { icon: edge.icon; size: 20; strokeWidth: 2; color: "white"; anchors.verticalCenter: parent.verticalCenter }
            Text {
                text: edge.text
                color: "white"
                font.pixelSize: 12
                font.weight: Font.DemiBold
                anchors.verticalCenter: parent.verticalCenter
            }
        }
        MouseArea { anchors.fill: parent; onClicked: if (edge.tap) edge.tap() }
    }

    Item {
        id: controls
        objectName: "pipControlsLayer"
        anchors.fill: parent
        opacity: root.hovered ? 1 : 0
        enabled: root.hovered
        Behavior on opacity { NumberAnimation { duration: 160 } }

        Rectangle {
            anchors.fill: parent
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.55) }
                GradientStop { position: 0.3; color: "transparent" }
                GradientStop { position: 0.62; color: "transparent" }
                GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.62) }
            }
        }

        Row {
            x: 10; y: 10
            spacing: 0
            PipButton {
                objectName: "pipClose"
                tip: "Close player"
                icon: [["path", {d: "M6 6L18 18M18 6L6 18", stroke: "currentColor"}]]
                tap: root.closeAction
            }
            PipButton {
                objectName: "pipRestore"
                tip: "Back to full size"
                icon: [["path", {d: "M14 4H20V10M20 4L13 11M10 20H4V14M4 20L11 13", stroke: "currentColor"}]]
                tap: root.restoreAction
            }
            Text {
                objectName: "pipLabel"
                visible: root.label.length > 0
                anchors.verticalCenter: parent.verticalCenter
                leftPadding: 4
                text: root.label
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.7)
                font.family: "JetBrainsMono"
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }

        Item {
            objectName: "pipVolumeRow"
            anchors.right: parent.right
            anchors.rightMargin: 10
            y: 10
            height: 44
            width: 20 + 6 + 96
            AppIcon {
                objectName: "pipSpeaker"
                readonly property int waves: pip.volumeWaves
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                size: 20
                strokeWidth: 2
                color: "white"
                icon: waves === 0
                      ? [["path", {d: "M4 9H8L13 5V19L8 15H4Z", stroke: "currentColor"}], ["path", {d: "M17 9L22 14M22 9L17 14", stroke: "currentColor"}]]
                      : waves === 1
                        ? [["path", {d: "M4 9H8L13 5V19L8 15H4Z", stroke: "currentColor"}], ["path", {d: "M16.5 9.5A3.5 3.5 0 0 1 16.5 14.5", stroke: "currentColor"}]]
                        : [["path", {d: "M4 9H8L13 5V19L8 15H4Z", stroke: "currentColor"}], ["path", {d: "M16.5 9.5A3.5 3.5 0 0 1 16.5 14.5", stroke: "currentColor"}],
                           ["path", {d: "M19 7A7 7 0 0 1 19 17", stroke: "currentColor"}]]
            }
            Slider {
                id: volumeSlider
                objectName: "pipVolume"
                width: 96
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                from: 0; to: 100
                value: Math.max(0, Math.min(100, pip.volume))
                onMoved: pip.setVolume(value)
                background: Rectangle {
                    x: volumeSlider.leftPadding
                    y: volumeSlider.topPadding + volumeSlider.availableHeight / 2 - height / 2
                    width: volumeSlider.availableWidth
                    height: 3
                    radius: 1.5
                    color: Qt.rgba(1, 1, 1, 0.3)
                    Rectangle { width: volumeSlider.visualPosition * parent.width; height: parent.height; radius: 1.5; color: AppColors.accent }
                }
                handle: Rectangle {
                    x: volumeSlider.leftPadding + volumeSlider.visualPosition * (volumeSlider.availableWidth - width)
                    y: volumeSlider.topPadding + volumeSlider.availableHeight / 2 - height / 2
                    width: 10; height: 10; radius: 5
                    color: AppColors.accent
                }
            }
        }

        Row {
            anchors.centerIn: parent
            spacing: 14
            PipButton {
                objectName: "pipBack"
                anchors.verticalCenter: parent.verticalCenter
                tip: "Back 10 seconds"
                icon: [["path", {d: "M4 12A8 8 0 1 0 7 5.8M4 4V8H8", stroke: "currentColor"}]]
                figure: "10"
                tap: function() { pip.seekBy(-10) }
            }
            PipButton {
                objectName: "pipPlay"
                prominent: true
                tip: root.playing ? "Pause" : "Play"
                icon: root.playing ? [["path", {d: "M8 5V19M16 5V19", stroke: "currentColor", strokeWidth: "3"}]]
                                   : [["path", {d: "M8 5.5V18.5L18.5 12Z", stroke: "currentColor", fill: "currentColor"}]]
                tap: function() { if (root.playPauseAction) root.playPauseAction() }
            }
            PipButton {
                objectName: "pipForward"
                anchors.verticalCenter: parent.verticalCenter
                tip: "Forward 10 seconds"
                icon: [["path", {d: "M20 12A8 8 0 1 1 17 5.8M20 4V8H16", stroke: "currentColor"}]]
                figure: "10"
                tap: function() { pip.seekBy(10) }
            }
        }

        EdgeButton {
            objectName: "pipPrevEpisode"
            visible: root.roomy && root.prevEpisodeAction !== null
            x: 10
            y: parent.height - 44 - height
            icon: [["path", {d: "M15 5L8 12L15 19", stroke: "currentColor"}]]
            text: "Prev. Ep"
            accessibleLabel: "Previous episode"
            tap: root.prevEpisodeAction
        }
        EdgeButton {
            objectName: "pipNextEpisode"
            visible: root.roomy && root.nextEpisodeAction !== null
            x: parent.width - 10 - width
            y: parent.height - 44 - height
            icon: [["path", {d: "M9 5L16 12L9 19", stroke: "currentColor"}]]
            text: "Next Ep"
            iconAfter: true
            accessibleLabel: "Next episode"
            tap: root.nextEpisodeAction
        }

        Item {
            objectName: "pipSeekRow"
            x: 10
            width: parent.width - 20
            height: 44
            y: parent.height - height
            Text {
                id: positionText
                objectName: "pipPosition"
                anchors.left: parent.left
                anchors.verticalCenter: parent.verticalCenter
                text: ControlsTexts.clock(root.dragging ? Math.round(root.dragFraction * root.duration) / 1000
                                                              : (root.player ? root.player.position : 0))
                color: Qt.rgba(1, 1, 1, 0.72)
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
            Slider {
                id: seekBar
                objectName: "pipSeekBar"
                anchors.left: positionText.right
                anchors.leftMargin: 8
                anchors.right: durationText.left
                anchors.rightMargin: 8
                height: 16
                anchors.verticalCenter: parent.verticalCenter
                padding: 0
                from: 0; to: 1
                value: root.dragging ? root.dragFraction
                                     : (root.duration > 0 && root.player ? Math.max(0, Math.min(1, root.player.position * 1000 / root.duration)) : 0)
                onMoved: root.dragFraction = value
                onPressedChanged: {
                    if (pressed) {
                        root.dragFraction = value
                        root.dragging = true
                    } else if (root.dragging) {
                        pip.seekToFraction(root.dragFraction)
                        root.dragging = false
                    }
                }
                background: Rectangle {
                    y: seekBar.availableHeight / 2 - height / 2
                    width: seekBar.availableWidth
                    height: seekBar.pressed ? 5 : 3
                    radius: height / 2
                    color: Qt.rgba(1, 1, 1, 0.3)
                    Rectangle {
                        visible: root.duration > 0
                        width: parent.width * Math.max(0, Math.min(1, root.player ? root.player.bufferEnd * 1000 / root.duration : 0))
                        height: parent.height; radius: parent.radius
                        color: Qt.rgba(1, 1, 1, 0.38)
                    }
                    Rectangle { width: seekBar.visualPosition * parent.width; height: parent.height; radius: parent.radius; color: AppColors.accent }
                }
                handle: Rectangle {
                    x: seekBar.visualPosition * (seekBar.availableWidth - width)
                    y: seekBar.availableHeight / 2 - height / 2
                    width: seekBar.pressed ? 16 : 10
                    height: width
                    radius: width / 2
                    color: AppColors.accent
                }
            }
            Text {
                id: durationText
                objectName: "pipDuration"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: ControlsTexts.clock(root.duration / 1000)
                color: "white"
                font.pixelSize: 12
                font.weight: Font.DemiBold
            }
        }
    }
}
