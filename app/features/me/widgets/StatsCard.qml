import QtQuick
import Quorvane

// The frame of a statistics card: an icon tile tinted with the card's colour,
// the title over the subtitle, an optional trailing view under the header,
// then the body.
Rectangle {
    id: card

    property string title: ""
    property string subtitle: ""
    property string icon: "info"
    property color tint: AppColors.accent
    property Component trailing: null
    default property alias body: bodyHolder.data
    // The band of the parent in view: a card wholly outside it is not drawn
    // (no layout changes; it keeps its place and size).
    property real shownTop: -Infinity
    property real shownBottom: Infinity
    readonly property bool inView: y + height >= shownTop && y <= shownBottom

    implicitHeight: column.implicitHeight + 36
    opacity: inView ? 1 : 0
    radius: 18
    color: AppColors.surface
    border.width: 1
    border.color: AppColors.outline

    Column {
        id: column
        x: 18
        y: 18
        width: card.width - 36
        spacing: 16

        Row {
            width: parent.width
            spacing: 12
            Rectangle {
                width: 38
                height: 38
                radius: 11
                color: Qt.rgba(card.tint.r, card.tint.g, card.tint.b, 0.16)
                AppIcon {
                    anchors.centerIn: parent
                    icon: card.icon
                    size: 18
                    color: card.tint
                }
            }
            Column {
                width: parent.width - 50
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                Text {
                    objectName: "statsCardTitle"
                    width: parent.width
                    text: card.title
                    textFormat: Text.PlainText
                    color: AppColors.text
                    font: AppTypography.headStyle(16, {weight: 600}).font
                    wrapMode: Text.WordWrap
                }
                Text {
                    width: parent.width
                    text: card.subtitle
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12.5).font
                    wrapMode: Text.WordWrap
                }
            }
        }
        Loader {
            active: card.trailing !== null
            visible: active
            sourceComponent: card.trailing
        }
        Item {
            id: bodyHolder
            width: parent.width
            implicitHeight: childrenRect.height
            height: implicitHeight
        }
    }
}
