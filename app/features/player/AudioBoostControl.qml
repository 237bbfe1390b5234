import QtQuick
import Quorvane

// The audio boost row of the tracks panel: the boost in force, five chips
// from 100 to 200 % and a hint (or the last failure).
Column {
    id: control
    objectName: "audioBoostControl"

    property alias player: boostState.player

    width: parent ? parent.width : 0
    spacing: 8
    topPadding: 6
    bottomPadding: 6

    AudioBoostControlState { id: boostState }

    Text {
        x: 16
        objectName: "boostHeading"
        text: boostState.heading
        textFormat: Text.PlainText
        color: "white"
        font.pixelSize: 13
    }
    Row {
        x: 12
        spacing: 5
        Repeater {
            model: boostState.choices
            delegate: Rectangle {
                objectName: "boostChip"
                readonly property bool selected: modelData === boostState.boost
                width: (control.width - 24 - 20) / 5
                height: 30
                radius: 15
                color: selected ? Qt.rgba(0.33, 0.62, 1, 0.22) : Qt.rgba(1, 1, 1, 0.06)
                border.color: selected ? "#5a9bff" : Qt.rgba(1, 1, 1, 0.12)
                opacity: boostState.applying ? 0.5 : 1
                Text {
                    anchors.centerIn: parent
                    text: modelData + "%"
                    color: parent.selected ? "#8fc0ff" : "white"
                    font.pixelSize: 11
                }
                MouseArea { anchors.fill: parent; enabled: !boostState.applying; onClicked: boostState.choose(modelData) }
            }
        }
    }
    Text {
        objectName: "boostHint"
        width: control.width
        leftPadding: 16
        rightPadding: 16
        text: boostState.hint
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Qt.rgba(1, 1, 1, 0.55)
        font.pixelSize: 11
    }
}
