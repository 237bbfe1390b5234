import QtQuick
import Quorvane

// A chip of the collection toolbar: selected chips are drawn inverted;
// `dimmed` draws it at 45 % (still tappable).
Tactile {
    id: root

    property string label
    property bool selected: false
    property var leading: null
    property var trailing: null
    property bool dimmed: false

    implicitWidth: line.implicitWidth + 24
    implicitHeight: 32
    pressedScale: 0.97
    opacity: dimmed ? 0.45 : 1
    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checkable: true
    Accessible.checked: selected

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.selected ? AppColors.text : AppColors.surface
        border.width: 1
        border.color: root.selected ? AppColors.text : AppColors.alpha(AppColors.text, 0.22)
        Behavior on color { ColorAnimation { duration: 160 } }
    }
    Row {
        id: line
        anchors.centerIn: parent
        spacing: 6
        AppIcon {
            visible: root.leading !== null
            anchors.verticalCenter: parent.verticalCenter
            icon: root.leading; size: 14; strokeWidth: 1.8
            color: root.selected ? AppColors.background : AppColors.alpha(AppColors.muted, 0.7)
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            textFormat: Text.PlainText
            color: root.selected ? AppColors.background : AppColors.alpha(AppColors.muted, 0.7)
            font: AppTypography.bodyStyle(13, {weight: 600}).font
            Behavior on color { ColorAnimation { duration: 160 } }
        }
        AppIcon {
            visible: root.trailing !== null
            anchors.verticalCenter: parent.verticalCenter
            icon: root.trailing; size: 12; strokeWidth: 2
            color: root.selected ? AppColors.background : AppColors.alpha(AppColors.muted, 0.7)
        }
    }
}
