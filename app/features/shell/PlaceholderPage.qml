import QtQuick
import QtQuick.Controls
import Quorvane

// A plain page that shows the name of a screen whose content comes later:
// the shell's tabs and library pages use it until their screens exist.
Rectangle {
    id: page
    property string name: ""
    // Shows a back button that pops the page's navigator.
    property bool showBack: false
    property real maxWidth: Infinity

    color: AppColors.background

    CappedColumn {
        anchors.fill: parent
        maxWidth: page.maxWidth

        Tactile {
            visible: page.showBack
            x: 24
            y: 24
            width: 40
            height: 40
            pressedScale: 0.9
            tap: function () { if (page.StackView.view) page.StackView.view.pop() }
            Rectangle {
                objectName: "placeholderBack"
                width: 40
                height: 40
                radius: 20
                color: AppColors.surface
                border.width: 1
                border.color: AppColors.outline
                AppIcon {
                    anchors.centerIn: parent
                    icon: [["path", {d: "M15 18L9 12L15 6", stroke: "currentColor"}]]
                    size: 18
                    strokeWidth: 1.8
                    color: AppColors.text
                }
            }
        }

        Text {
            objectName: "placeholderName"
            anchors.centerIn: parent
            text: page.name
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.headStyle(28, {weight: 600}).font
        }
    }
}
