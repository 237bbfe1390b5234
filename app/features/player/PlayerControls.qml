import QtQuick
import QtQuick.Controls
import Quorvane

// The control layer over the picture: auto-hiding chrome (top bar, transport
// row, seek row, actions), lock mode, the buffering spinner, the seek pill,
// the tap-seek flash, the fit flash, the hold-speed badge and the volume
// meter, and the pointer gestures on the picture. PlayerControlsState holds
// the logic; everything else is asked of the screen through the signals.
Item {
    id: root
    objectName: "playerControls"

    property PlayerBackend player: null
    property DesktopControlsLink link: null
    property string title
    // Presence of the optional inputs.
    property bool hasQuality: false
    property bool hasEpisodes: false
    property bool hasPrevEpisode: false
    property bool hasNextEpisode: false
    property bool sleepTimerArmed: false
    property string fitLabel
    property string fitDetail
    property real rate: 1.0
    readonly property alias controls: ctl

    signal closeRequested()
    signal playPauseRequested()
    signal qualityRequested()
    signal tracksRequested()
    signal speedRequested()
    signal cycleFitRequested()
    signal episodesRequested()
    signal prevEpisodeRequested()
    signal nextEpisodeRequested()
    signal seeked(real position)
    signal pipRequested()
    signal fullscreenToggleRequested()
    signal shortcutsRequested()
    signal sleepTimerRequested()
    signal chromeChanged(bool shown)
    signal holdSpeed(bool engaged)

    PlayerControlsState {
        id: ctl
        player: root.player
        link: root.link
        viewWidth: root.width
        viewHeight: root.height
        rate: root.rate
        fitLabel: root.fitLabel
        onChromeChanged: (shown) => root.chromeChanged(shown)
        onHoldSpeed: (engaged) => root.holdSpeed(engaged)
        onSeeked: (position) => root.seeked(position)
        onToggleFullscreenRequested: root.fullscreenToggleRequested()
    }
    Component.onDestruction: ctl.dispose()

    ControlsIcons { id: icons }

    readonly property bool playing: player !== null && player.playing

    // ---- parts ----------------------------------------------------------

    component TopButton: Tactile {
        id: top
        property var icon
        property string label
        property string tip
        property bool backing: false
        property color iconColor: "white"
        width: 46
        height: 46
        pressedScale: 0.86
        Accessible.role: Accessible.Button
        Accessible.name: label
        Rectangle {
            anchors.centerIn: parent
            width: 46
            height: 46
            radius: 23
            visible: top.backing
            color: Qt.rgba(0, 0, 0, 0.55)
        }
        AppIcon {
            anchors.centerIn: parent
            icon: top.icon
            size: 24
            strokeWidth: 1.8
            color: top.iconColor
        }
        HoverHandler { id: topHover }
        ToolTip.visible: topHover.hovered && top.tip.length > 0
        ToolTip.delay: 400
        ToolTip.text: top.tip
    }

    component ActionButton: Tactile {
        id: action
        property var icon
        property string label
        pressedScale: 0.92
        width: actionRow.implicitWidth + 16
        height: 40
        Accessible.role: Accessible.Button
        Accessible.name: label
        Row {
            id: actionRow
            anchors.centerIn: parent
            spacing: 8
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: action.icon
                size: 20
                strokeWidth: 1.8
                color: "white"
            }
            Text {
                objectName: "actionLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: action.label
                textFormat: Text.PlainText
                color: "white"
                font: AppTypography.headStyle(13.5, {weight: Font.DemiBold}).font
            }
        }
    }

    component SeekButton: Tactile {
        id: seekButton
        property var controls: null
        property var glyph
        property int step: 10
        property string tip
        width: 56
        height: 56
        pressedScale: 0.9
        tap: function() { seekButton.controls.seekFromButton(seekButton.step) }
        AppIcon {
            anchors.centerIn: parent
            icon: seekButton.glyph
            size: 34
            strokeWidth: 1.6
            color: "white"
        }
        HoverHandler { id: seekHover }
        ToolTip.visible: seekHover.hovered
        ToolTip.delay: 400
        ToolTip.text: seekButton.tip
    }

    component Badge: Rectangle {
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.62)
    }

    // The taps, double taps, drags and the hold of the picture and the scrim.
    component GestureSurface: Item {
        id: surface
        property var controls: null
        property bool scrim: false
        property bool dragsOnly: false

        TapHandler {
            enabled: !surface.dragsOnly
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad | PointerDevice.Stylus
            acceptedButtons: Qt.LeftButton
            longPressThreshold: 3600
            onTapped: (point, button) => surface.controls.tapped(point.position.x, PlayerControlsState.Mouse, tapCount, surface.scrim)
        }
        TapHandler {
            enabled: !surface.dragsOnly
            acceptedDevices: PointerDevice.TouchScreen
            longPressThreshold: 3600
            onTapped: (point, button) => surface.controls.tapped(point.position.x, PlayerControlsState.Touch, tapCount, surface.scrim)
        }
        DragHandler {
            id: touchDrag
            target: null
            enabled: !surface.controls.locked
            acceptedDevices: PointerDevice.TouchScreen
            onActiveChanged: active ? surface.controls.dragBegin(centroid.pressPosition.x, centroid.pressPosition.y, PlayerControlsState.Touch)
                                    : surface.controls.dragEnd()
            onCentroidChanged: if (active) surface.controls.dragMove(centroid.position.x, centroid.position.y)
            onCanceled: surface.controls.dragCancel()
        }
        DragHandler {
            target: null
            enabled: !surface.controls.locked
            acceptedDevices: PointerDevice.Mouse | PointerDevice.TouchPad | PointerDevice.Stylus
            onActiveChanged: active ? surface.controls.dragBegin(centroid.pressPosition.x, centroid.pressPosition.y, PlayerControlsState.Mouse)
                                    : surface.controls.dragEnd()
            onCentroidChanged: if (active) surface.controls.dragMove(centroid.position.x, centroid.position.y)
            onCanceled: surface.controls.dragCancel()
        }
        PointHandler {
            enabled: !surface.controls.locked && !surface.dragsOnly
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            onActiveChanged: {
                if (active) {
                    const touch = point.device && point.device.type === PointerDevice.TouchScreen
                    surface.controls.holdPress(point.position.x, point.position.y, touch ? Qt.LeftButton : point.pressedButtons)
                } else {
                    surface.controls.holdRelease()
                }
            }
            onPointChanged: if (active) surface.controls.holdMove(point.position.x, point.position.y)
        }
    }

    // ---- layers ---------------------------------------------------------

    MouseArea {
        id: stack
        objectName: "controlsStack"
        anchors.fill: parent
        visible: ctl.sized
        enabled: ctl.sized
        acceptedButtons: Qt.NoButton
        onWheel: (wheel) => {
            ctl.wheel(wheel.pixelDelta.y, wheel.angleDelta.y)
            wheel.accepted = true
        }

        HoverHandler {
            id: hover
            cursorShape: ctl.chromeVisible ? Qt.ArrowCursor : Qt.BlankCursor
            onPointChanged: if (hovered) ctl.hover(point.position.x, point.position.y)
        }

        // 1. The picture.
        GestureSurface {
            objectName: "controlsPicture"
            controls: ctl
            anchors.fill: parent
            // While the overlay is up its scrim takes the pointer instead.
            enabled: !(chrome.enabled && !ctl.locked)
        }

        // 2. Buffering.
        Rectangle {
            objectName: "controlsBuffering"
            anchors.centerIn: parent
            width: 64
            height: 64
            radius: 32
            color: Qt.rgba(0, 0, 0, 0.55)
            visible: root.player !== null && root.player.buffering && !ctl.sliding && !ctl.scrubbing
            BusySpinner {
                anchors.centerIn: parent
                size: 34
                strokeWidth: 3
                color: AppColors.accent
            }
        }

        // 3. The chrome: the overlay, or the lock overlay.
        Item {
            id: chrome
            objectName: "controlsChrome"
            anchors.fill: parent
            readonly property bool target: ctl.locked ? ctl.chromeVisible : ctl.chromeOpaque
            opacity: target ? 1 : 0
            enabled: target && opacity > 0.99
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 200 } }

            // The overlay.
            Item {
                id: overlay
                objectName: "controlsOverlay"
                anchors.fill: parent
                visible: !ctl.locked

                Rectangle {
                    anchors.fill: parent
                    gradient: Gradient {
                        GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, 0.55) }
                        GradientStop { position: 0.2; color: Qt.rgba(0, 0, 0, 0.08) }
                        GradientStop { position: 0.6; color: Qt.rgba(0, 0, 0, 0.2) }
                        GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, 0.8) }
                    }
                }
                GestureSurface {
                    objectName: "controlsScrim"
                    controls: ctl
                    anchors.fill: parent
                    scrim: true
                }

                // Top bar.
                Item {
                    id: topBar
                    objectName: "controlsTopBar"
                    x: 8
                    y: 6
                    width: parent.width - 16
                    height: 58
                    opacity: ctl.scrubbing ? 0 : 1
                    enabled: !ctl.scrubbing
                    Behavior on opacity { NumberAnimation { duration: 120 } }

                    TopButton {
                        objectName: "controlsBack"
                        anchors.verticalCenter: parent.verticalCenter
                        icon: icons.back
                        label: "Back"
                        tip: "Close the film (Esc)"
                        tap: function() { root.closeRequested() }
                    }
                    Text {
                        objectName: "controlsTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        x: 58
                        width: parent.width - 116
                        horizontalAlignment: Text.AlignHCenter
                        text: root.title
                        textFormat: Text.PlainText
                        color: "white"
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        font: AppTypography.headStyle(17, {weight: Font.DemiBold}).font
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        TopButton {
                            objectName: "controlsFit"
                            icon: icons.fit; label: "Fit"; tip: "Change how it fits"
                            tap: function() { ctl.wake(); root.cycleFitRequested() }
                        }
                        TopButton {
                            objectName: "controlsPip"
                            icon: icons.pip; label: "Picture in picture"; tip: "Picture in picture"
                            tap: function() { ctl.wake(); root.pipRequested() }
                        }
                        TopButton {
                            objectName: "controlsSleep"
                            icon: icons.moon; label: "Sleep timer"; tip: "Sleep timer"
                            iconColor: root.sleepTimerArmed ? AppColors.accent : "white"
                            tap: function() { ctl.wake(); root.sleepTimerRequested() }
                        }
                        TopButton {
                            objectName: "controlsFullscreen"
                            icon: icons.fullscreen; label: "Full screen"; tip: "Full screen (F)"
                            tap: function() { ctl.wake(); root.fullscreenToggleRequested() }
                        }
                        TopButton {
                            objectName: "controlsShortcuts"
                            icon: icons.keyboard; label: "Keyboard shortcuts"; tip: "Keyboard shortcuts (?)"
                            tap: function() { ctl.wake(); root.shortcutsRequested() }
                        }
                        TopButton {
                            objectName: "controlsLock"
                            icon: icons.lockOpen; label: "Lock controls"; tip: "Lock controls"
                            tap: function() { ctl.lock() }
                        }
                    }
                }

                // Bottom block: seek row, then actions.
                Column {
                    id: bottom
                    x: 24
                    width: parent.width - 48
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 14
                    spacing: 6

                    Row {
                        id: seekRow
                        objectName: "controlsSeekRow"
                        width: parent.width
                        height: 28
                        spacing: 14

                        Text {
                            id: positionClock
                            objectName: "controlsPosition"
                            anchors.verticalCenter: parent.verticalCenter
                            text: ctl.positionText
                            textFormat: Text.PlainText
                            color: Qt.rgba(1, 1, 1, 0.8)
                            font: AppTypography.bodyStyle(13, {weight: Font.DemiBold}).font
                        }
                        Item {
                            id: bar
                            objectName: "controlsSeekBar"
                            width: seekRow.width - positionClock.width - remainingClock.width - 2 * seekRow.spacing
                            height: parent.height
                            activeFocusOnTab: false
                            readonly property real thickness: ctl.scrubbing ? 5 : 3
                            readonly property real thumb: ctl.scrubbing ? 10 : 6.5

                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width
                                height: bar.thickness
                                radius: height / 2
                                color: Qt.rgba(1, 1, 1, 0.25)
                            }
                            Rectangle {
                                objectName: "controlsBufferMark"
                                anchors.verticalCenter: parent.verticalCenter
                                visible: ctl.bufferFraction >= 0
                                width: parent.width * Math.max(0, ctl.bufferFraction)
                                height: bar.thickness
                                radius: height / 2
                                color: Qt.rgba(1, 1, 1, 0.45)
                            }
                            Rectangle {
                                objectName: "controlsPlayed"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width * ctl.barValue
                                height: bar.thickness
                                radius: height / 2
                                color: AppColors.accent
                            }
                            Rectangle {
                                anchors.verticalCenter: parent.verticalCenter
                                x: parent.width * ctl.barValue - width / 2
                                width: bar.thumb * 2
                                height: width
                                radius: width / 2
                                color: AppColors.accent
                            }
                            MouseArea {
                                anchors.fill: parent
                                preventStealing: true
                                function fraction(x) { return Math.max(0, Math.min(1, x / bar.width)) }
                                onPressed: (mouse) => { ctl.barPressed(true); ctl.scrubTo(fraction(mouse.x)) }
                                onPositionChanged: (mouse) => { if (pressed) ctl.scrubTo(fraction(mouse.x)) }
                                onReleased: (mouse) => { ctl.barPressed(false); ctl.scrubEnd(fraction(mouse.x)) }
                                onCanceled: { ctl.barPressed(false); ctl.scrubEnd(ctl.barValue) }
                            }
                        }
                        Text {
                            id: remainingClock
                            objectName: "controlsRemaining"
                            anchors.verticalCenter: parent.verticalCenter
                            text: ctl.remainingText
                            textFormat: Text.PlainText
                            color: "white"
                            font: AppTypography.bodyStyle(13, {weight: Font.DemiBold}).font
                        }
                    }

                    Item {
                        id: actionsBox
                        width: parent.width
                        height: 44
                        opacity: ctl.scrubbing ? 0 : 1
                        enabled: !ctl.scrubbing
                        Behavior on opacity { NumberAnimation { duration: 120 } }

                        Row {
                            id: actions
                            objectName: "controlsActions"
                            anchors.centerIn: parent
                            spacing: 28
                            scale: Math.min(1, actionsBox.width / Math.max(1, implicitWidth))
                            ActionButton {
                                objectName: "actionQuality"
                                visible: root.hasQuality
                                icon: icons.gear; label: "Quality"
                                tap: function() { ctl.wake(); root.qualityRequested() }
                            }
                            ActionButton {
                                objectName: "actionSpeed"
                                icon: icons.gauge; label: ctl.speedActionLabel
                                tap: function() { ctl.wake(); root.speedRequested() }
                            }
                            ActionButton {
                                objectName: "actionEpisodes"
                                visible: root.hasEpisodes
                                icon: icons.pages; label: "Episodes"
                                tap: function() { ctl.wake(); root.episodesRequested() }
                            }
                            ActionButton {
                                objectName: "actionTracks"
                                icon: icons.captions; label: "Audio & Subtitles"
                                tap: function() { ctl.wake(); root.tracksRequested() }
                            }
                            ActionButton {
                                objectName: "actionPrev"
                                visible: root.hasPrevEpisode
                                icon: icons.chevronLeft; label: "Prev Ep."
                                tap: function() { ctl.wake(); root.prevEpisodeRequested() }
                            }
                            ActionButton {
                                objectName: "actionNext"
                                visible: root.hasNextEpisode
                                icon: icons.chevronRight; label: "Next Ep."
                                tap: function() { ctl.wake(); root.nextEpisodeRequested() }
                            }
                        }
                    }
                }

                // The transport row; a drag that begins on it still drags.
                Item {
                    objectName: "controlsTransport"
                    anchors.centerIn: parent
                    width: transport.width
                    height: transport.height
                    opacity: ctl.scrubbing ? 0 : 1
                    enabled: !ctl.scrubbing
                    Behavior on opacity { NumberAnimation { duration: 120 } }

                    GestureSurface {
                        anchors.fill: parent
                        controls: ctl
                        dragsOnly: true
                    }
                    Row {
                        id: transport
                        spacing: 32
                        SeekButton {
                            objectName: "controlsSeekBack"
                            anchors.verticalCenter: parent.verticalCenter
                            controls: ctl
                            glyph: icons.back10
                            step: -10
                            tip: "Back 10 seconds (←)"
                        }
                        Tactile {
                            id: playButton
                            objectName: "controlsPlay"
                            width: 76
                            height: 76
                            pressedScale: 0.9
                            tap: function() { root.playPauseRequested(); ctl.wake() }
                            Accessible.role: Accessible.Button
                            Accessible.name: "Play / pause"
                            Rectangle {
                                anchors.fill: parent
                                radius: 38
                                color: Qt.rgba(0, 0, 0, 0.55)
                            }
                            AppIcon {
                                objectName: "controlsPlayIcon"
                                property bool showsPause: root.playing
                                anchors.centerIn: parent
                                icon: root.playing ? icons.pause : icons.play
                                size: 30
                                strokeWidth: 1.8
                                color: "white"
                            }
                            HoverHandler { id: playHover }
                            ToolTip.visible: playHover.hovered
                            ToolTip.delay: 400
                            ToolTip.text: "Play / pause (Space)"
                        }
                        SeekButton {
                            objectName: "controlsSeekForward"
                            anchors.verticalCenter: parent.verticalCenter
                            controls: ctl
                            glyph: icons.forward10
                            step: 10
                            tip: "Forward 10 seconds (→)"
                        }
                    }
                }

                // The interactive volume column.
                LevelColumn {
                    objectName: "controlsVolumeColumn"
                    anchors.right: parent.right
                    anchors.rightMargin: 18
                    y: 54
                    level: ctl.volume
                    changed: function(v) { ctl.columnChanged(v) }
                    opacity: ctl.levelsAwake && !ctl.scrubbing ? 1 : 0
                    enabled: opacity > 0.5
                    visible: opacity > 0
                    Behavior on opacity { NumberAnimation { duration: 220; easing.type: Easing.OutCubic } }
                }
            }

            // The lock overlay.
            TopButton {
                objectName: "controlsUnlock"
                visible: ctl.locked
                anchors.right: parent.right
                anchors.rightMargin: 18
                anchors.verticalCenter: parent.verticalCenter
                icon: icons.lockClosed
                label: "Unlock controls"
                backing: true
                tap: function() { ctl.unlock() }
            }
        }

        // 4. The seek pill.
        Badge {
            objectName: "controlsSeekPill"
            anchors.centerIn: parent
            visible: ctl.pillShown
            width: pillColumn.implicitWidth + 36
            height: pillColumn.implicitHeight + 24
            Column {
                id: pillColumn
                anchors.centerIn: parent
                spacing: 2
                Text {
                    objectName: "controlsPillClock"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: ctl.pillClock
                    textFormat: Text.PlainText
                    color: "white"
                    font: AppTypography.headStyle(30, {weight: Font.DemiBold}).font
                }
                Text {
                    objectName: "controlsPillDelta"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: ctl.pillDelta
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.7)
                    font: AppTypography.bodyStyle(14).font
                }
            }
        }

        // 5. The tap-seek flash.
        Badge {
            objectName: "controlsSeekFlash"
            visible: ctl.flashTotal !== 0
            anchors.verticalCenter: parent.verticalCenter
            x: (parent.width - width) / 2 * (1 + (ctl.flashTotal < 0 ? -0.6 : 0.6))
            width: flashText.implicitWidth + 32
            height: flashText.implicitHeight + 18
            Text {
                id: flashText
                objectName: "controlsSeekFlashText"
                anchors.centerIn: parent
                text: ctl.flashText
                textFormat: Text.PlainText
                color: "white"
                font: AppTypography.headStyle(22, {weight: Font.DemiBold}).font
            }
        }

        // 6. The fit flash.
        Badge {
            objectName: "controlsFitFlash"
            anchors.centerIn: parent
            visible: ctl.fitFlash.length > 0
            opacity: ctl.fitFading ? 0 : 1
            Behavior on opacity { enabled: !AppMotion.reducedMotion; NumberAnimation { duration: 200 } }
            width: fitColumn.implicitWidth + 40
            height: fitColumn.implicitHeight + 28
            Column {
                id: fitColumn
                anchors.centerIn: parent
                spacing: 4
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: ctl.fitFlash
                    textFormat: Text.PlainText
                    color: "white"
                    font: AppTypography.headStyle(26, {weight: Font.DemiBold}).font
                }
                Text {
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.fitDetail.length > 0
                    text: root.fitDetail
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.65)
                    font: AppTypography.bodyStyle(13).font
                }
            }
        }

        // 7. The hold-speed badge.
        Badge {
            objectName: "controlsHoldBadge"
            visible: ctl.holding
            anchors.horizontalCenter: parent.horizontalCenter
            y: 14
            width: holdRow.implicitWidth + 28
            height: 38
            radius: 19
            Row {
                id: holdRow
                anchors.centerIn: parent
                spacing: 6
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: ctl.rateText
                    textFormat: Text.PlainText
                    color: "white"
                    font: AppTypography.headStyle(16, {weight: Font.DemiBold}).font
                }
                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: icons.fastForward
                    size: 16
                    strokeWidth: 1.4
                    color: "white"
                }
            }
        }

        // 8. The volume meter.
        LevelColumn {
            objectName: "controlsVolumeMeter"
            visible: ctl.meterShown
            anchors.right: parent.right
            anchors.rightMargin: ctl.chromeVisible ? 18 : 8
            y: ctl.chromeVisible ? 54 : 40
            level: ctl.meterLevel
            showPercent: !ctl.chromeVisible
            enabled: false
        }
    }
}
