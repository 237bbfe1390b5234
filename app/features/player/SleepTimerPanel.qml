import QtQuick
import Quorvane

// "Sleep timer": end of this item or 15 to 60 minutes, and "Off" while one
// is armed. `choice` is the armed one ("endOfItem", "minutes15", ...) or "";
// `remainingText` the time left ("12m", "40s"; empty: none). It answers a
// record: with a choice to arm it, without one to switch the timer off.
PanelCard {
    id: root

    property string choice: ""
    property bool isEpisode: false
    property string remainingText: ""
    signal answered(var record)
    signal done()

    objectName: "sleepTimerPanel"
    title: "Sleep timer"
    subtitle: remainingText.length > 0 ? remainingText + " LEFT" : ""
    implicitWidth: 210
    implicitHeight: 59 + list.implicitHeight
    onCloseClicked: root.done()

    PanelList {
        id: list
        Repeater {
            model: [
                {key: "endOfItem", label: root.isEpisode ? "End of this episode" : "End of this film"},
                {key: "minutes15", label: "15 minutes"},
                {key: "minutes30", label: "30 minutes"},
                {key: "minutes45", label: "45 minutes"},
                {key: "minutes60", label: "60 minutes"}
            ]
            PickerRow {
                objectName: "sleepRow"
                required property var modelData
                label: modelData.label
                selected: root.choice === modelData.key
                tapAction: function() { root.answered({choice: modelData.key}) }
            }
        }
        Item {
            visible: root.choice.length > 0
            width: 1
            height: visible ? 6 : 0
        }
        PickerRow {
            objectName: "sleepRow"
            visible: root.choice.length > 0
            height: visible ? implicitHeight : 0
            label: "Off"
            tapAction: function() { root.answered({}) }
        }
    }
}
