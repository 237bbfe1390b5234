import QtQuick
import Quorvane

// The buttons laid over a poster: play at the top left (optional), and a
// column at the top right with the watchlist toggle, the watched eye and
// download. What they do lives in PosterActionsState.
Item {
    id: root

    property var contentId: 0
    property string contentType
    property string title
    property string posterUrl
    property var runtimeMinutes: undefined
    property real buttonSize: 34
    property real iconSize: 16
    property real playSize: 32
    property real playIconSize: 15
    property real inset: 6
    property real spacing: 6
    property bool showPlay: true
    // The buttons' shadows (off in rails, where no card draws one).
    property bool shadows: true
    // The coloured marks through the dimming colour matrix (a watched title
    // dimmed in a list), as the poster under them.
    property bool desaturated: false
    readonly property color highlight: tint(AppColors.highlight)

    function tint(c) { return root.desaturated ? DesaturatedImages.color(c) : c }

    readonly property PosterActionsState actions: actionsState
    readonly property var playCircleIcon: PosterIcons.playCircle
    readonly property var bookmarkCheckIcon: PosterIcons.bookmarkCheck
    readonly property var bookmarkPlusIcon: PosterIcons.bookmarkPlus

    PosterActionsState {
        id: actionsState
        view: root
        contentId: root.contentId === undefined || root.contentId === null ? 0 : root.contentId
        contentType: root.contentType
        title: root.title
        posterUrl: root.posterUrl
        runtimeMinutes: root.runtimeMinutes
    }

    OverlayCircleButton {
        id: playButton
        objectName: "posterPlay"
        visible: root.showPlay
        x: root.inset
        y: root.inset
        size: root.playSize
        iconSize: root.playIconSize
        icon: root.playCircleIcon
        color: root.highlight
        shadow: root.shadows
        busy: actionsState.streaming
        tap: function () { actionsState.play() }
        Accessible.role: Accessible.Button
        Accessible.name: "Play"
    }

    Column {
        id: buttonColumn
        x: root.width - root.inset - root.buttonSize
        y: root.inset
        spacing: root.spacing

        TogglePop {
            id: watchlistPop
            width: root.buttonSize
            height: root.buttonSize
            value: actionsState.inWatchlist
            amount: 0.18
            duration: 220

            OverlayCircleButton {
                objectName: "posterWatchlist"
                readonly property bool on: actionsState.inWatchlist
                size: root.buttonSize
                iconSize: root.iconSize
                shadow: root.shadows
                icon: on ? root.bookmarkCheckIcon : root.bookmarkPlusIcon
                color: Qt.rgba(1 + (root.highlight.r - 1) * watchlistPop.t,
                               1 + (root.highlight.g - 1) * watchlistPop.t,
                               1 + (root.highlight.b - 1) * watchlistPop.t, 1)
                tap: function () { actionsState.toggleWatchlist() }
                Accessible.role: Accessible.Button
                Accessible.name: on ? "Remove from watchlist" : "Add to watchlist"
            }
        }

        TogglePop {
            objectName: "posterWatchedPop"
            width: root.buttonSize
            height: root.buttonSize
            value: actionsState.watched
            amount: 0.18
            duration: 220

            OverlayCircleButton {
                objectName: "posterWatchedOff"
                visible: !actionsState.watched
                size: root.buttonSize
                iconSize: root.iconSize
                shadow: root.shadows
                icon: "eye"
                color: "white"
                tap: function () { actionsState.toggleWatched() }
                Accessible.role: Accessible.Button
                Accessible.name: "Mark watched"
            }

            Tactile {
                objectName: "posterWatchedOn"
                visible: actionsState.watched
                width: root.buttonSize
                height: root.buttonSize
                pressedScale: 0.9
                tap: function () { actionsState.toggleWatched() }
                Accessible.role: Accessible.Button
                Accessible.name: "Mark not watched"

                SoftShadow {
                    visible: root.shadows
                    radius: root.buttonSize / 2
                    blur: 8
                    offsetY: 2
                }
                Rectangle {
                    objectName: "watchedDisc"
                    anchors.fill: parent
                    radius: width / 2
                    color: root.tint(Qt.rgba(0x14 / 255, 0xB8 / 255, 0xA6 / 255, 0.25))
                    border.width: 1
                    border.color: root.tint(Qt.rgba(0x2D / 255, 0xD4 / 255, 0xBF / 255, 0.40))
                    AppIcon {
                        anchors.centerIn: parent
                        icon: "eye"
                        size: root.iconSize
                        strokeWidth: 1.8
                        color: root.tint("#5EEAD4")
                    }
                }
            }
        }

        OverlayCircleButton {
            objectName: "posterDownload"
            size: root.buttonSize
            iconSize: root.iconSize
            shadow: root.shadows
            icon: "download"
            tap: function () { actionsState.download() }
            Accessible.role: Accessible.Button
            Accessible.name: "Download"
        }
    }
}
