import QtQuick
import Quorvane

// The buffer readout near the top of the picture: what the player is waiting
// for, a bar towards a smooth start, and (controls hidden) the seconds ahead,
// the speed and the amount buffered. Nothing while playback moves.
Item {
    id: root
    objectName: "bufferReadout"

    property alias player: hud.player
    property alias connecting: hud.connecting
    property alias compact: hud.compact
    property alias totalBytes: hud.totalBytes
    property alias fileKey: hud.fileKey
    readonly property BufferHudState hudState: hud

    height: card.visible ? card.height : 0
    enabled: false // ignores pointer input

    BufferHudState {
        id: hud
    }

    Rectangle {
        id: card
        objectName: "bufferCard"
        visible: hud.shown
        anchors.horizontalCenter: parent.horizontalCenter
        width: Math.min(320, root.width)
        height: column.implicitHeight + 2 * padding
        readonly property real padding: hud.compact ? 10 : 14
        radius: 16
        color: Qt.rgba(0.04, 0.04, 0.04, 0.9)
        Accessible.role: Accessible.AlertMessage
        Accessible.name: hud.heading

        Column {
            id: column
            x: card.padding
            y: card.padding
            width: card.width - 2 * card.padding
            spacing: 8

            Text {
                objectName: "bufferHeading"
                width: parent.width
                text: hud.heading
                font.family: AppTypography.bodyFamily
                font.pixelSize: 14
                font.weight: Font.DemiBold
                color: "white"
            }

            Rectangle {
                id: track
                objectName: "bufferBar"
                width: parent.width
                height: 4
                radius: 2
                clip: true
                color: Qt.rgba(1, 1, 1, 0.18)
                readonly property real fill: hud.readiness

                Rectangle {
                    objectName: "bufferBarFill"
                    visible: hud.measured
                    height: parent.height
                    radius: 2
                    width: parent.width * track.fill
                    color: AppColors.accent
                }

                // Indeterminate: a segment sliding across.
                Rectangle {
                    id: runner
                    objectName: "bufferBarRunner"
                    visible: !hud.measured
                    height: parent.height
                    radius: 2
                    width: parent.width * 0.3
                    color: AppColors.accent
                    NumberAnimation on x {
                        running: hud.shown && !hud.measured
                        from: -runner.width
                        to: track.width
                        duration: 1100
                        loops: Animation.Infinite
                    }
                }
            }

            Text {
                objectName: "bufferDetail"
                visible: text.length > 0
                width: parent.width
                text: hud.detail
                wrapMode: Text.Wrap
                font.family: AppTypography.bodyFamily
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.75)
            }

            Text {
                objectName: "bufferRates"
                visible: text.length > 0
                width: parent.width
                text: hud.rates
                wrapMode: Text.Wrap
                font.family: AppTypography.bodyFamily
                font.pixelSize: 12
                color: Qt.rgba(1, 1, 1, 0.6)
            }
        }
    }
}
