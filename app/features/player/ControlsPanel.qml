import QtQuick
import Quorvane

// The frame of the controls' panels until the player's side-panel host takes
// them: a dark card with the title, an optional subtitle and the content,
// shrink-wrapped to its height.
Rectangle {
    id: root

    property string title
    property string subtitle
    property real leftInset: 14
    property real topInset: 14
    property real rightInset: 14
    property real bottomInset: 16
    default property alias content: body.data

    implicitWidth: 210
    implicitHeight: header.height + body.implicitHeight + topInset + bottomInset
    radius: 18
    color: Qt.rgba(0.07, 0.07, 0.08, 0.96)
    border.width: 1
    border.color: Qt.rgba(1, 1, 1, 0.08)

    Column {
        id: header
        x: root.leftInset
        y: 16
        width: root.width - root.leftInset - root.rightInset
        spacing: 2

        Text {
            objectName: "panelTitle"
            width: parent.width
            text: root.title
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.headStyle(17).font
            elide: Text.ElideRight
        }
        Text {
            objectName: "panelSubtitle"
            visible: root.subtitle.length > 0
            text: root.subtitle
            textFormat: Text.PlainText
            color: AppColors.accent
            font: AppTypography.bodyStyle(11, {weight: Font.Bold, letterSpacing: 0.8}).font
        }
    }

    Column {
        id: body
        x: root.leftInset
        y: header.y + header.height + root.topInset
        width: root.width - root.leftInset - root.rightInset
    }
}
