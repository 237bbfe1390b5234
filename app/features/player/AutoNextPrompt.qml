import QtQuick
import QtQuick.Controls
import Quorvane

// "Next episode in 5 seconds", counting down; then `play`. Cancel and Play
// now answer at once; Play now holds the keyboard focus.
Rectangle {
    id: root

    signal play()
    signal cancel()

    objectName: "autoNextPrompt"
    implicitWidth: column.implicitWidth + 32
    implicitHeight: column.implicitHeight + 32
    radius: 12
    color: "#F21A1A1A"

    AutoNextPromptState {
        id: countdown
        onPlay: root.play()
        onCancelled: root.cancel()
    }

    Component.onCompleted: {
        countdown.start()
        playNow.forceActiveFocus()
    }
    Component.onDestruction: countdown.stop()

    Column {
        id: column
        x: 16
        y: 16
        spacing: 8

        Text {
            objectName: "autoNextText"
            text: countdown.text
            textFormat: Text.PlainText
            color: "white"
            font.pixelSize: 16
            font.family: AppTypography.headStyle(16).font.family
            Accessible.role: Accessible.StaticText
            Accessible.name: text
        }

        Row {
            spacing: 12

            Button {
                objectName: "autoNextCancel"
                flat: true
                text: "Cancel"
                palette.buttonText: "white"
                font: AppTypography.headStyle(14).font
                focusPolicy: Qt.NoFocus
                onClicked: countdown.cancel()
            }
            Button {
                id: playNow
                objectName: "autoNextPlayNow"
                text: "Play now"
                highlighted: true
                font: AppTypography.headStyle(14).font
                onClicked: countdown.playNow()
                Keys.onReturnPressed: countdown.playNow()
            }
        }
    }
}
