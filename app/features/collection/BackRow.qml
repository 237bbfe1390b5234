import QtQuick
import QtQuick.Controls
import Quorvane

// A round chevron and "Back": pops the page it sits on.
Item {
    id: root
    objectName: "backRow"
    width: parent ? parent.width : 0
    height: 56

    function goBack() {
        let item = root
        while (item && !item.StackView.view)
            item = item.parent
        if (item && item.StackView.view)
            item.StackView.view.pop()
    }

    Tactile {
        objectName: "backButton"
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        width: backLine.implicitWidth
        height: 40
        pressedScale: 0.95
        tap: root.goBack
        Accessible.role: Accessible.Button
        Accessible.name: "Back"
        Row {
            id: backLine
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Rectangle {
                width: 36; height: 36; radius: 18
                color: AppColors.surface
                border.width: 1
                border.color: AppColors.outline
                AppIcon {
                    anchors.centerIn: parent
                    icon: [["path", {d: "M15 18L9 12L15 6", stroke: "currentColor"}]]
                    size: 18; strokeWidth: 1.8; color: AppColors.text
                }
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Back"
                color: AppColors.text
                font: AppTypography.bodyStyle(14, {weight: 600}).font
            }
        }
    }
}
