import QtQuick
import Quorvane

// A pill of the collection toolbar: icon, label, an optional badge and chevron.
Tactile {
    id: root

    property var icon: null
    property string label
    property bool active: false
    property string badge
    property bool chevron: false
    property bool chevronUp: false

    implicitWidth: line.implicitWidth + 24
    implicitHeight: 34
    Accessible.role: Accessible.Button
    Accessible.name: label
    // An empty badge would keep scrolling the page walking the toolbar (see
    // quiet_texts.h).
    Component.onCompleted: QuietTexts.settle(root)

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: root.active ? AppColors.text : AppColors.surface
        border.width: 1
        border.color: root.active ? AppColors.text : AppColors.outline
        Behavior on color { ColorAnimation { duration: 160 } }
    }
    Row {
        id: line
        anchors.centerIn: parent
        spacing: 6
        AppIcon {
            visible: root.icon !== null
            anchors.verticalCenter: parent.verticalCenter
            icon: root.icon; size: 14; strokeWidth: 1.8
            color: root.active ? AppColors.background : AppColors.text
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.label
            color: root.active ? AppColors.background : AppColors.text
            font: AppTypography.bodyStyle(13, {weight: 600}).font
        }
        Rectangle {
            visible: root.badge.length > 0
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(18, badgeText.implicitWidth + 8); height: 18; radius: 9
            color: root.active ? AppColors.background : AppColors.accent
            Text {
                id: badgeText
                objectName: "toolbarBadge"
                anchors.centerIn: parent
                text: root.badge
                color: root.active ? AppColors.text : AppColors.background
                font: AppTypography.bodyStyle(11, {weight: 700}).font
            }
        }
        AppIcon {
            visible: root.chevron
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevron-down"; size: 12
            rotation: root.chevronUp ? 180 : 0
            color: root.active ? AppColors.background : AppColors.text
        }
    }
}
