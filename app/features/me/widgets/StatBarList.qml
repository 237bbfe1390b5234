import QtQuick
import Quorvane

// One entry per bar: the label and its value text over the bar's track.
Column {
    id: list
    // {label, fraction, valueText, colour}
    property var bars: []
    property color barColour: AppColors.accent
    property var gradientColours: []

    spacing: 14

    Repeater {
        model: list.bars
        delegate: Column {
            objectName: "statBar"
            width: list.width
            spacing: 6
            Row {
                width: parent.width
                spacing: 10
                Text {
                    objectName: "statBarLabel"
                    width: parent.width - value.implicitWidth - 10
                    text: modelData.label
                    textFormat: Text.PlainText
                    color: AppColors.text
                    font: AppTypography.bodyStyle(13.5).font
                    wrapMode: Text.Wrap
                }
                Text {
                    id: value
                    text: modelData.valueText
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12.5).font
                }
            }
            StatTrack {
                width: parent.width
                fraction: modelData.fraction
                fillColor: modelData.colour && modelData.colour.length > 0 ? modelData.colour : list.barColour
                gradientColours: list.gradientColours
            }
        }
    }
}
