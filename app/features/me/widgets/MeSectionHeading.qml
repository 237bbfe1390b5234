import QtQuick
import Quorvane

// A section's label in small spaced capitals, with an optional accent action
// at the right.
Item {
    id: heading
    property string label: ""
    property string actionText: ""
    property var action: null

    implicitHeight: 30
    Text {
        anchors.left: parent.left
        anchors.right: actionButton.visible ? actionButton.left : parent.right
        anchors.verticalCenter: parent.verticalCenter
        text: heading.label.toUpperCase()
        textFormat: Text.PlainText
        elide: Text.ElideRight
        color: AppColors.muted
        font: AppTypography.headStyle(11.5, {weight: 700, letterSpacing: 1.6}).font
    }
    Tactile {
        id: actionButton
        objectName: "sectionAction"
        visible: heading.actionText.length > 0
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: actionLabel.implicitWidth + 8
        height: 30
        pressedScale: 0.95
        tap: function () { if (heading.action) heading.action() }
        Accessible.role: Accessible.Button
        Accessible.name: heading.actionText
        Text {
            id: actionLabel
            anchors.centerIn: parent
            text: heading.actionText
            textFormat: Text.PlainText
            color: AppColors.accent
            font: AppTypography.headStyle(13, {weight: 600}).font
        }
    }
}
