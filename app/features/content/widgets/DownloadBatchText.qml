import QtQuick
import Quorvane

// A text button of the batch bar ("Select", "All", "Cancel"): 36 px high on
// the muted surface; without an action it ignores taps and looks the same.
Tactile {
    id: button
    property string text
    property var action: null

    objectName: "batch" + text
    width: label.implicitWidth + 28
    height: 36
    pressedScale: 0.95
    tap: action ? function () { button.action() } : null
    Accessible.role: Accessible.Button
    Accessible.name: text

    Rectangle {
        width: button.width
        height: button.height
        radius: height / 2
        color: AppColors.control
        Text {
            id: label
            anchors.centerIn: parent
            textFormat: Text.PlainText
            text: button.text
            color: AppColors.text
            font: AppTypography.bodyStyle(13, {weight: 600}).font
        }
    }
}
