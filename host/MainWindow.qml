import QtQuick
import QtQuick.Controls

// The host's main window: the menu bar, and below it the area App fills.
ApplicationWindow {
    id: window

    // Set by the host while App's player is open: the playback commands
    // are offered only then.
    property bool playerOpen: false
    // Set by the host while the window is the small floating
    // picture-in-picture window.
    property bool floating: false
    // Set by the host while a first launch is about to go full screen: the
    // menu bar is hidden from the first frame, so that App's view is laid
    // out once for the full-screen window and never jumps up under it.
    property bool fullScreenAtLaunch: false
    onVisibilityChanged: if (window.visibility === Window.FullScreen) window.fullScreenAtLaunch = false

    signal helpRequested(string page)
    signal playbackRequested(string command)
    signal closeRequested()
    signal fullScreenRequested()

    visible: false

    component PlaybackAction: Action {
        property string command
        enabled: window.playerOpen
        onTriggered: window.playbackRequested(command)
    }

    // The menu bar is hidden in full screen and in the floating window;
    // the shortcuts of its items stay in force.
    menuBar: MenuBar {
        objectName: "menuBar"
        visible: !window.floating && !window.fullScreenAtLaunch && window.visibility !== Window.FullScreen
        Menu {
            title: qsTr("&File")
            Action {
                objectName: "close"
                text: qsTr("&Close")
                shortcut: StandardKey.Close
                onTriggered: window.closeRequested()
            }
        }
        Menu {
            title: qsTr("&View")
            Action {
                objectName: "toggleFullScreen"
                text: qsTr("Toggle &Full Screen")
                shortcut: StandardKey.FullScreen
                onTriggered: window.fullScreenRequested()
            }
        }
        Menu {
            title: qsTr("&Playback")
            PlaybackAction {
                objectName: "playbackPlayPause"; command: "playPause"
                text: qsTr("Play/Pause"); shortcut: "Ctrl+Space"
            }
            MenuSeparator {}
            // The player's own keys seek by 10 s (the arrows) and jump by a
            // minute (Ctrl with the arrows); the menu's shortcuts match them,
            // so a press does what the player's key map says, once.
            PlaybackAction {
                objectName: "playbackSeekBack"; command: "seekBack"
                text: qsTr("Seek Back 10 s")
            }
            PlaybackAction {
                objectName: "playbackSeekForward"; command: "seekForward"
                text: qsTr("Seek Forward 10 s")
            }
            PlaybackAction {
                objectName: "playbackJumpBack"; command: "jumpBack"
                text: qsTr("Jump Back 1 min"); shortcut: "Ctrl+Left"
            }
            PlaybackAction {
                objectName: "playbackJumpForward"; command: "jumpForward"
                text: qsTr("Jump Forward 1 min"); shortcut: "Ctrl+Right"
            }
            PlaybackAction {
                objectName: "playbackVolumeUp"; command: "volumeUp"
                text: qsTr("Volume Up"); shortcut: "Ctrl+Up"
            }
            PlaybackAction {
                objectName: "playbackVolumeDown"; command: "volumeDown"
                text: qsTr("Volume Down"); shortcut: "Ctrl+Down"
            }
            PlaybackAction {
                objectName: "playbackMute"; command: "mute"
                text: qsTr("Mute"); shortcut: "Ctrl+Shift+M"
            }
            PlaybackAction {
                objectName: "playbackCycleSubtitle"; command: "cycleSubtitle"
                text: qsTr("Next Subtitle"); shortcut: "Ctrl+Shift+S"
            }
            PlaybackAction {
                objectName: "playbackCycleAudio"; command: "cycleAudio"
                text: qsTr("Next Audio Track"); shortcut: "Ctrl+Shift+A"
            }
            PlaybackAction {
                objectName: "playbackShortcuts"; command: "shortcuts"
                text: qsTr("Keyboard Shortcuts"); shortcut: "Ctrl+/"
            }
        }
        Menu {
            title: qsTr("&Help")
            Action {
                objectName: "helpWebsite"
                text: qsTr("APP_NAME Help")
                onTriggered: window.helpRequested("help")
            }
            Action {
                text: qsTr("Privacy Policy")
                onTriggered: window.helpRequested("privacy")
            }
            Action {
                text: qsTr("Terms of Service")
                onTriggered: window.helpRequested("terms")
            }
        }
    }
}
