import QtQuick
import Quorvane

// One row of the circles inbox (a circle, a direct chat, a found person or
// the activity entry): the face, the title over the subtitle (one line each,
// cut with an ellipsis), the time and an unread badge. The whole row is one
// tap target. Texts are the service's: always plain text.
Tactile {
    id: root

    // {image, initial, title, subtitle, time, badge}
    property var row: ({})
    property bool accentTitle: false
    // A small accent dot on the face's lower right (the activity entry).
    property bool dot: false

    height: 66
    pressedScale: 0.985
    Accessible.role: Accessible.Button
    Accessible.name: root.row.title || ""

    Item {
        width: root.width
        height: 66

        CircleFace {
            id: face
            objectName: "inboxFace"
            x: 16
            anchors.verticalCenter: parent.verticalCenter
            size: 46
            image: root.row.image || ""
            initial: root.row.initial || "?"
        }
        Rectangle {
            objectName: "inboxDot"
            visible: root.dot
            x: face.x + face.width - 12
            y: face.y + face.height - 12
            width: 14
            height: 14
            radius: 7
            color: AppColors.accent
            border.width: 2
            border.color: AppColors.background
        }

        Column {
            x: face.x + face.width + 12
            width: trailing.x - x - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                objectName: "inboxTitle"
                width: parent.width
                text: root.row.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: root.accentTitle ? AppColors.accent : AppColors.text
                font: AppTypography.bodyStyle(15, {weight: 600}).font
            }
            Text {
                objectName: "inboxSubtitle"
                width: parent.width
                text: root.row.subtitle || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppColors.muted
                font: AppTypography.bodyStyle(13.5).font
            }
        }

        Column {
            id: trailing
            x: parent.width - 16 - width
            width: Math.max(timeText.implicitWidth, badge.visible ? badge.width : 0)
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Text {
                id: timeText
                objectName: "inboxTime"
                anchors.right: parent.right
                text: root.row.time || ""
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(12).font
            }
            Rectangle {
                id: badge
                objectName: "inboxBadge"
                visible: (root.row.badge || "").length > 0
                anchors.right: parent.right
                width: Math.max(20, badgeText.implicitWidth + 12)
                height: 20
                radius: 10
                color: AppColors.accent
                Text {
                    id: badgeText
                    objectName: "inboxBadgeText"
                    anchors.centerIn: parent
                    text: root.row.badge || ""
                    textFormat: Text.PlainText
                    color: AppColors.background
                    font: AppTypography.bodyStyle(11.5, {weight: 700}).font
                }
            }
        }
    }
}
