import QtQuick
import Quorvane

// One item of the popover menu: an icon or a check slot, the label and an
// optional count badge; system blue while pressed or highlighted from the
// keyboard.
Item {
    id: root

    property var entry: ({})
    property bool roomy: false
    property bool highlighted: false
    readonly property bool pressed: tapper.pressed
    readonly property color ink: pressed || highlighted ? "white" : "#F5F2EA"
    signal picked()

    // Everything of the row but the label: paddings, leading slot, badge.
    readonly property real fixedWidth: (roomy ? 28 : 18)
        + (entry.hasIcon ? (roomy ? 19 : 15) + 12 : 24)
        + (badge.visible ? badge.width + 8 : 0)

    implicitWidth: fixedWidth + label.implicitWidth
    implicitHeight: row.implicitHeight + (roomy ? 22 : 10)

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.pressed || root.highlighted ? "#0A84FF" : Qt.rgba(10 / 255, 132 / 255, 1, 0)
        Behavior on color { ColorAnimation { duration: 75 } }
    }

    Row {
        id: row
        x: root.roomy ? 10 : 6
        anchors.verticalCenter: parent.verticalCenter

        AppIcon {
            objectName: "menuItemIcon"
            visible: !!root.entry.hasIcon
            anchors.verticalCenter: parent.verticalCenter
            icon: root.entry.hasIcon ? root.entry.icon : ""
            size: root.roomy ? 19 : 15
            strokeWidth: 1.9
            color: root.ink
        }
        Item { visible: !!root.entry.hasIcon; width: 12; height: 1 }

        Item {
            visible: !root.entry.hasIcon
            width: 18
            height: 15
            anchors.verticalCenter: parent.verticalCenter
            AppIcon {
                objectName: "menuItemCheck"
                anchors.verticalCenter: parent.verticalCenter
                visible: !!root.entry.selected
                icon: "check"
                size: 15
                strokeWidth: 2.6
                color: root.ink
            }
        }
        Item { visible: !root.entry.hasIcon; width: 6; height: 1 }

        Text {
            id: label
            objectName: "menuItemLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: root.entry.label || ""
            color: root.ink
            font: AppTheme.systemFontOfSize(root.roomy ? 16.5 : 15)
            lineHeight: 1.2
            maximumLineCount: 1
            elide: Text.ElideRight
            // Cut with an ellipsis only when the panel is narrower than the item.
            width: Math.min(implicitWidth, Math.max(0, root.width - root.fixedWidth))
        }

        Item { visible: badge.visible; width: 8; height: 1 }

        Rectangle {
            id: badge
            objectName: "menuItemBadge"
            visible: !!root.entry.hasBadge && root.entry.badge.length > 0
            anchors.verticalCenter: parent.verticalCenter
            height: 18
            width: Math.max(18, badgeText.implicitWidth + 10)
            radius: 9
            color: AppColors.highlight
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: root.entry.badge || ""
                color: AppColors.background
                font.pixelSize: 11
                font.weight: Font.Bold
            }
        }
    }

    MouseArea {
        id: tapper
        anchors.fill: parent
        onClicked: root.picked()
    }
}
