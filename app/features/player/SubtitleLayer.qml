import QtQuick
import Quorvane

// The subtitle text over the picture (libmpv draws none): the line libmpv
// decodes, in the viewer's style, as plain text, centred above the bottom
// inset. The inset follows the controls (200 ms) and the style's lift.
Item {
    id: layer
    objectName: "subtitleLayer"

    property PlayerTracks tracks
    property bool chromeVisible: false
    property real systemInset: 0

    readonly property var subStyle: tracks ? tracks.subStyle : null
    readonly property bool showing: tracks !== null && tracks.subtitlesShown && tracks.subText.length > 0
    property int insetDuration: 200

    Connections {
        target: layer.tracks
        function onLiftChanged() { layer.insetDuration = 100; liftTimer.restart() }
    }
    Timer { id: liftTimer; interval: 120; onTriggered: layer.insetDuration = 200 }

    Rectangle {
        id: box
        objectName: "subtitleBox"
        visible: layer.showing
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: layer.systemInset + (layer.chromeVisible ? 116 : 18) + (layer.subStyle ? layer.subStyle.lift : 0)
        Behavior on anchors.bottomMargin { NumberAnimation { duration: layer.insetDuration; easing.type: Easing.OutCubic } }
        width: Math.min(text.implicitWidth, layer.width - 48) + 16
        height: text.implicitHeight + 6
        radius: 4
        color: Qt.rgba(0, 0, 0, layer.subStyle ? layer.subStyle.backgroundOpacity : 0.7)

        Text {
            id: text
            objectName: "subtitleText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, layer.width - 48)
            text: layer.tracks ? layer.tracks.subText : ""
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            color: layer.subStyle ? layer.subStyle.color : "white"
            font.pixelSize: layer.subStyle ? layer.subStyle.fontSize : 34
            font.weight: Font.Medium
            font.letterSpacing: 0
            font.wordSpacing: 0
            lineHeight: 1.4
        }
    }
}
