import QtQuick
import Quorvane

// The top of the compact feed: the wordmark and the menu button (Browse and
// Circles) with the unread badge.
Item {
    id: root

    property HomeScreenState homeState

    implicitHeight: 40 + 16

    QuorWordmark {
        x: 16
        anchors.verticalCenter: parent.verticalCenter
        size: 24
    }

    Tactile {
        id: menuButton
        objectName: "homeMenuButton"
        visible: !DesktopShell.wide
        x: root.width - 16 - 40
        y: 8
        width: 40
        height: 40
        tap: function () { opener.openHomeMenu(circle) }
        Accessible.role: Accessible.Button
        Accessible.name: "Menu"

        HomeMenuOpener {
            id: opener
            onPicked: value => {
                if (!root.homeState)
                    return
                if (value === "browse")
                    root.homeState.openBrowse()
                else if (value === "circles")
                    root.homeState.openCircles()
            }
        }

        Rectangle {
            id: circle
            anchors.fill: parent
            radius: 20
            color: AppColors.raised
            border.width: 1
            border.color: AppColors.outline
            AppIcon {
                anchors.centerIn: parent
                icon: [["path", {d: "M4.5 7H19.5M4.5 12H19.5M4.5 17H19.5", stroke: "currentColor"}]]
                size: 20
                strokeWidth: 1.8
                color: AppColors.text
            }
        }

        Rectangle {
            objectName: "unreadBadge"
            readonly property string label: HomeMetrics.badgeText(CircleUnread.count)
            visible: label.length > 0
            x: parent.width + 3 - width
            y: -3
            width: Math.max(18, badgeText.implicitWidth + 10)
            height: 18
            radius: 9
            color: AppColors.accent
            border.width: 2
            border.color: AppColors.background
            Text {
                id: badgeText
                objectName: "unreadBadgeText"
                anchors.centerIn: parent
                text: parent.label
                color: AppColors.background
                font: AppTypography.bodyStyle(10.5, {weight: 600}).font
            }
        }
    }
}
