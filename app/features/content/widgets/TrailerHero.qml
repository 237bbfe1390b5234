import QtQuick
import Quorvane

// The hero picture of a loaded title: the backdrop, replaced by the muted
// trailer once it plays, with the mute control; "Play trailer" when the
// trailer failed or does not start by itself.
Item {
    id: root
    objectName: "trailerHero"
    property string youTubeId
    property string backdropUrl
    property bool wide
    property bool shown: true
    readonly property HeroState heroState: hero
    readonly property bool backdropSettled: backdrop.settled

    clip: true

    HeroState {
        id: hero
        youTubeId: root.youTubeId
        wide: root.wide
        playerParent: playerBox
        held: !backdrop.settled
    }

    DetailBackdrop {
        id: backdrop
        anchors.fill: parent
        url: root.backdropUrl
    }

    // Cover fit: the 16:9 player covers the box and is clipped by it.
    Item {
        id: playerBox
        objectName: "trailerPlayerBox"
        width: Math.max(root.width, root.height * 16 / 9)
        height: Math.max(root.height, root.width * 9 / 16)
        anchors.centerIn: parent
        visible: root.shown && hero.hasPlayer
    }

    // The backdrop above the player fades out once the trailer plays.
    DetailBackdrop {
        objectName: "fadingBackdrop"
        anchors.fill: parent
        visible: hero.hasPlayer
        url: root.backdropUrl
        opacity: hero.playing ? 0 : 1
        Behavior on opacity {
            enabled: !AppMotion.reducedMotion
            NumberAnimation { duration: 800 }
        }
    }

    DetailScrim { visible: !root.wide && hero.hasPlayer; atTop: true; height: 96 }
    DetailScrim { visible: !root.wide && hero.hasPlayer; atTop: false; height: 160 }

    MuteDisc {
        objectName: "muteDisc"
        visible: root.wide && hero.hasPlayer
        x: parent.width - 16 - width
        y: 16
        muted: hero.muted
        onTapped: hero.toggleMute()
    }

    GlassButton {
        objectName: "compactMute"
        visible: !root.wide && hero.hasPlayer && hero.playing
        x: parent.width - 16 - width
        y: 16
        size: 44
        iconSize: 20
        icon: hero.muted ? "volume-off" : "volume-on"
        accessibleName: hero.muted ? "Unmute trailer" : "Mute trailer"
        onTapped: hero.toggleMute()
    }

    PlayTrailerButton {
        objectName: "playTrailer"
        visible: hero.showPlayTrailer
        x: parent.width - 16 - width
        y: 16
        onTapped: hero.playByHand()
    }
}
