import QtQuick
import QtQuick.Controls
import Quorvane

// What the player screen lays over the picture for the controls: the
// "player-keys" focus scope with its key filter, the overlay controls while
// the player is ready (no error, no picture-in-picture), the next-episode
// prompt and the controls' panels. It talks to the screen's state at run
// time, so steps the screen does not offer yet are skipped.
PlayerKeys {
    id: keys
    objectName: "playerKeys"

    property var screenState: null
    property bool pip: false

    function has(name) { return screenState !== null && typeof screenState[name] === "function" }
    function call(name, a, b) { if (has(name)) return screenState[name](a, b) }
    function read(name, fallback) {
        return screenState !== null && screenState[name] !== undefined ? screenState[name] : fallback
    }

    readonly property real rate: read("rate", 1.0)
    property real rateBeforeHold: 1.0
    // Cancel hides the prompt until the screen lowers its flag.
    property bool promptDismissed: false
    readonly property bool promptFlag: read("nextPromptShown", false)
    onPromptFlagChanged: if (!promptFlag) promptDismissed = false
    readonly property var sleepKeys: ["endOfItem", "minutes15", "minutes30", "minutes45", "minutes60"]

    anchors.fill: parent
    focus: true
    player: screenState ? screenState.player : null
    link: controlsLink
    fullscreen: read("windowFullscreen", false)

    DesktopControlsLink { id: controlsLink }

    onPlayPauseRequested: call("togglePlayPause")
    onFullscreenToggleRequested: call("toggleFullscreen")
    onExitFullscreenRequested: call("setFullscreen", false)
    onCycleSubtitleRequested: call("cycleSubtitle")
    onCycleAudioRequested: call("cycleAudio")
    onShortcutsRequested: openPanel(shortcutsPanel)
    onCloseRequested: call("close")
    onReaderSeek: (target) => call("noteReaderSeek", target)

    Loader {
        id: controlsLoader
        anchors.fill: parent
        active: keys.screenState !== null && keys.read("ready", false) && keys.read("error", "").length === 0 && !keys.pip
        sourceComponent: PlayerControls {
            player: keys.player
            link: controlsLink
            title: keys.read("title", "")
            hasQuality: keys.read("optionCount", 0) > 0
            hasEpisodes: false
            hasPrevEpisode: keys.read("hasPrevEpisode", false)
            hasNextEpisode: keys.read("hasNextEpisode", false)
            sleepTimerArmed: keys.read("sleepChoice", -1) >= 0
            fitLabel: keys.read("fitLabel", "")
            fitDetail: keys.read("fitDetail", "")
            rate: keys.rate
            onCloseRequested: keys.call("close")
            onPlayPauseRequested: keys.call("togglePlayPause")
            onQualityRequested: keys.call("showQuality")
            onTracksRequested: keys.call("showTracks")
            onSpeedRequested: keys.openPanel(speedPanel)
            onCycleFitRequested: keys.call("cycleFit")
            onEpisodesRequested: keys.call("showEpisodes")
            onPrevEpisodeRequested: keys.call("prevEpisode")
            onNextEpisodeRequested: keys.call("nextEpisode")
            onSeeked: (position) => keys.call("noteReaderSeek", position)
            onPipRequested: keys.call("enterPip")
            onFullscreenToggleRequested: keys.call("toggleFullscreen")
            onShortcutsRequested: keys.showShortcuts()
            onSleepTimerRequested: keys.openPanel(sleepPanel)
            onChromeChanged: (shown) => keys.call("setChromeShown", shown)
            onHoldSpeed: (engaged) => {
                if (engaged) {
                    keys.rateBeforeHold = keys.rate
                    keys.call("setRate", 2.0)
                } else {
                    keys.call("setRate", keys.rateBeforeHold)
                }
            }
        }
    }

    Loader {
        objectName: "autoNextHolder"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 120
        active: keys.read("nextPromptShown", false) && !keys.promptDismissed
        sourceComponent: AutoNextPrompt {
            onPlay: keys.call("nextEpisode")
            onCancel: keys.promptDismissed = true
        }
    }

    // Until the player's side-panel host exists the panels open in a popup.
    function openPanel(component) {
        panelPopup.contentComponent = component
        panelPopup.open()
    }

    Popup {
        id: panelPopup
        objectName: "controlsPanelPopup"
        property Component contentComponent: null
        parent: Overlay.overlay
        x: parent ? parent.width - width - 24 : 0
        y: 24
        padding: 0
        modal: false
        focus: true
        closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
        background: Item {}
        onClosed: keys.forceActiveFocus()
        contentItem: Loader {
            sourceComponent: panelPopup.contentComponent
        }
    }

    Component {
        id: speedPanel
        SpeedPanel {
            width: 210
            speed: keys.rate
            onChosen: (speed) => { panelPopup.close(); keys.call("setRate", speed) }
        }
    }
    Component {
        id: sleepPanel
        SleepTimerPanel {
            width: 210
            choice: keys.read("sleepChoice", -1) >= 0 ? keys.sleepKeys[keys.read("sleepChoice", -1)] : ""
            isEpisode: keys.read("hasNextEpisode", false) || keys.read("hasPrevEpisode", false)
            remainingText: keys.has("sleepRemainingText") ? keys.screenState.sleepRemainingText() : ""
            onAnswered: (record) => {
                panelPopup.close()
                keys.call("armSleep", record.choice === undefined ? -1 : keys.sleepKeys.indexOf(record.choice))
            }
        }
    }
    Component {
        id: shortcutsPanel
        ShortcutsPanel {
            width: 440
        }
    }
}
