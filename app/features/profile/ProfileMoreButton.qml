import QtQuick
import Quorvane

// A pill button of the public lists card: primary ones tinted with the
// accent, the others on the raised surface with an outline.
Tactile {
    id: button
    property string label: ""
    property var action: null
    property bool primary: false
    height: 40
    pressedScale: 0.97
    tap: action
    Accessible.role: Accessible.Button
    Accessible.name: label
    Rectangle {
        width: button.width
        height: button.height
        radius: height / 2
        color: button.primary ? AppColors.alpha(AppColors.accent, 0.16) : AppColors.raised
        border.width: 1
        border.color: button.primary ? AppColors.alpha(AppColors.accent, 0.4) : AppColors.outline
        Text {
            anchors.centerIn: parent
            width: parent.width - 24
            horizontalAlignment: Text.AlignHCenter
            text: button.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: button.primary ? AppColors.accent : AppColors.text
            font: AppTypography.bodyStyle(13.5, {weight: 600}).font
        }
    }
}
