import QtQuick
import Quorvane

// The Me tab. While the session is still being read, a small spinner; signed
// out, the prompt to sign in; signed in, the user's hub: the hero, the strip
// of six counts, the tab track and the chosen tab (Library, Stats or
// Settings) in one scrolling column. A pull past the top, F5 or Ctrl+R
// reads it all again.
Rectangle {
    id: screen
    objectName: "meScreen"
    color: AppColors.background

    readonly property alias meState: me
    // "library", "stats" or "settings"; kept across sign-in changes and reloads.
    property string tab: "library"

    MeScreenState { id: me }

    // The hero's pen button.
    function openProfileEdit() { me.openProfileEdit(screen) }

    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: screen.visible && AuthService.signedIn
        onActivated: me.refresh()
    }

    BusySpinner {
        objectName: "meLoading"
        anchors.centerIn: parent
        visible: AuthService.loading && !AuthService.signedIn
        size: 22
        color: AppColors.muted
    }

    SignedOutMe {
        anchors.fill: parent
        visible: !AuthService.loading && !AuthService.signedIn
        signIn: function () { me.openLogin(screen) }
    }

    Flickable {
        id: scroller
        objectName: "meScroller"
        anchors.fill: parent
        visible: AuthService.signedIn
        contentHeight: column.height + 12 + DockMetrics.clearance
        boundsBehavior: Flickable.DragOverBounds
        boundsMovement: Flickable.FollowBoundsBehavior
        clip: true

        readonly property bool pulledFar: verticalOvershoot < -72
        onDragEnded: if (pulledFar) me.refresh()

        Column {
            id: column
            x: Math.max(16, (scroller.width - 720) / 2)
            y: 12
            width: Math.min(720, scroller.width - 32)

            MeHero {
                width: parent.width
                memberSince: me.memberSinceLabel
                editable: true
                loadable: me.loadablePicture(AuthService.image)
                edit: function () { screen.openProfileEdit() }
                share: function () { me.shareProfile(screen) }
            }
            Item { width: 1; height: 14 }
            MeStatStrip {
                width: parent.width
                meState: me
            }
            Item { width: 1; height: 28 }
            MeTabTrack {
                width: parent.width
                selected: screen.tab
                choose: function (t) { screen.tab = t }
            }
            Item { width: 1; height: 24 }
            Loader {
                id: body
                objectName: "meTabBody"
                width: parent.width
                active: AuthService.signedIn
                sourceComponent: screen.tab === "stats" ? statsTab : screen.tab === "settings" ? settingsTab : libraryTab
            }
        }
    }

    Component {
        id: libraryTab
        MeLibraryTab { meState: me }
    }
    Component {
        id: statsTab
        MeStatsTab { screenState: me; viewport: scroller }
    }
    Component {
        id: settingsTab
        MeSettingsTab { }
    }

    HomePullIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        visible: AuthService.signedIn && (pull > 4 || refreshing)
        pull: Math.max(0, -scroller.verticalOvershoot)
        threshold: 72
        refreshing: me.refreshing
    }
}
