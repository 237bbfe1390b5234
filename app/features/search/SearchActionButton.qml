import QtQuick
import Quorvane

// A button of an expanded search result: icon (or a spinner while busy) and label.
Tactile {
    id: root

    property bool busy: false
    property var icon
    property string label
    property color fill: AppColors.raised
    property color ink: AppColors.text
    property int weight: 500

    implicitWidth: buttonLine.implicitWidth + 28
    implicitHeight: 36
    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: root.fill
    }
    Row {
        id: buttonLine
        anchors.centerIn: parent
        spacing: 8
        Item {
            width: 15
            height: 15
            anchors.verticalCenter: parent.verticalCenter
            AppIcon { visible: !root.busy; icon: root.icon; size: 15; color: root.ink; strokeWidth: 1.8 }
            BusySpinner { visible: root.busy; size: 15; strokeWidth: 1.8; color: root.ink }
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            color: root.ink
            font: AppTypography.bodyStyle(13, {weight: root.weight}).font
        }
    }
}
