import QtQuick
import Quorvane

// A row of the Library tab: an icon tile, the title over a muted subtitle,
// a chevron. `big` is the larger card with an accent-tinted tile.
Tactile {
    id: card
    property string icon: "info"
    property string title: ""
    property string subtitle: ""
    property bool big: false

    implicitHeight: big ? 84 : 64
    pressedScale: 0.99
    Accessible.role: Accessible.Button
    Accessible.name: title

    Rectangle {
        anchors.fill: parent
        radius: card.big ? 20 : 16
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.outline

        Rectangle {
            id: tile
            x: 12
            anchors.verticalCenter: parent.verticalCenter
            width: card.big ? 52 : 40
            height: width
            radius: card.big ? 15 : 12
            color: card.big ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.16) : AppColors.raised
            AppIcon {
                anchors.centerIn: parent
                icon: card.icon
                size: card.big ? 22 : 18
                color: card.big ? AppColors.accent : AppColors.text
            }
        }
        Column {
            anchors.left: tile.right
            anchors.leftMargin: 14
            anchors.right: chevron.left
            anchors.rightMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                width: parent.width
                text: card.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppColors.text
                font: AppTypography.headStyle(card.big ? 17 : 15, {weight: 600}).font
            }
            Text {
                objectName: "rowSubtitle"
                width: parent.width
                text: card.subtitle
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppColors.muted
                font: AppTypography.headStyle(13, {weight: 500}).font
            }
        }
        AppIcon {
            id: chevron
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevron-right"
            size: 16
            color: AppColors.muted
        }
    }
}
