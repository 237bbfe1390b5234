import QtQuick
import Quorvane

// What the player screen lays over the picture for the controls: the
// "player-keys" focus scope with its key filter, the overlay controls while
// the player is ready (no error, no picture-in-picture) and the next-episode
// prompt. Every action is a call on the screen's state; the side panels
// open through it.
PlayerKeys {
    id: keys
    objectName: "playerKeys"

    property PlayerScreenState screenState: null
    property bool pip: false

    anchors.fill: parent
    focus: true
    player: screenState ? screenState.player : null
    link: controlsLink
    fullscreen: screenState ? screenState.windowFullscreen : false

    DesktopControlsLink { id: controlsLink }

    onPlayPauseRequested: screenState.togglePlayPause()
    onFullscreenToggleRequested: screenState.toggleFullscreen()
    onExitFullscreenRequested: screenState.setFullscreen(false)
    onCycleSubtitleRequested: screenState.cycleSubtitle()
    onCycleAudioRequested: screenState.cycleAudio()
    onShortcutsRequested: screenState.showShortcuts()
    onCloseRequested: screenState.close()
    onReaderSeek: (target) => screenState.noteReaderSeek(target)

    Loader {
        id: controlsLoader
        anchors.fill: parent
        active: keys.screenState !== null && keys.screenState.ready && keys.screenState.error.length === 0 && !keys.pip
        sourceComponent: PlayerControls {
            readonly property PlayerScreenState screen: keys.screenState
            player: keys.player
            link: controlsLink
            title: screen.heading
            hasQuality: screen.optionCount > 0
            hasEpisodes: screen.hasEpisodes
            hasPrevEpisode: screen.hasPrevEpisode
            hasNextEpisode: screen.hasNextEpisode
            sleepTimerArmed: screen.sleepChoice >= 0
            fitLabel: screen.fitLabel
            fitDetail: screen.fitDetail
            rate: screen.rate
            onCloseRequested: screen.close()
            onPlayPauseRequested: screen.togglePlayPause()
            onQualityRequested: screen.showQuality()
            onTracksRequested: screen.showTracks()
            onSpeedRequested: screen.showSpeed()
            onCycleFitRequested: screen.cycleFit()
            onEpisodesRequested: screen.showEpisodes(null)
            onPrevEpisodeRequested: screen.prevEpisode()
            onNextEpisodeRequested: screen.nextEpisode()
            onSeeked: (position) => screen.seekedFromControls(position)
            onPipRequested: screen.enterPip()
            onFullscreenToggleRequested: screen.toggleFullscreen()
            onShortcutsRequested: keys.showShortcuts()
            onSleepTimerRequested: screen.showSleepTimer()
            onChromeChanged: (shown) => screen.setChromeShown(shown)
            onHoldSpeed: (engaged) => screen.holdSpeed(engaged)
        }
    }

    Loader {
        objectName: "autoNextHolder"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 24
        active: keys.screenState !== null && keys.screenState.nextPromptShown
        sourceComponent: AutoNextPrompt {
            onPlay: keys.screenState.promptPlay()
            onCancel: keys.screenState.promptCancel()
        }
    }
}
