import QtQuick
import Quorvane

// "Playback speed": seven speeds; the one within 0.01 of the current speed
// is selected; a tap answers with that speed.
PanelCard {
    id: root

    property real speed: 1.0
    signal chosen(real speed)
    signal done()

    objectName: "speedPanel"
    title: "Playback speed"
    implicitWidth: 210
    implicitHeight: 59 + list.implicitHeight
    onCloseClicked: root.done()

    PanelList {
        id: list
        Repeater {
            model: [0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0]
            PickerRow {
                objectName: "speedRow"
                required property real modelData
                label: ControlsTexts.speedRowLabel(modelData)
                selected: Math.abs(modelData - root.speed) < 0.01
                tapAction: function() { root.chosen(modelData) }
            }
        }
    }
}
