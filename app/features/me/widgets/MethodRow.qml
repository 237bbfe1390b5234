import QtQuick
import Quorvane

// One sign-in method: its mark in a 26 x 26 box, title over a subtitle of at
// most two lines, and an optional button at the end.
Item {
    id: row
    property Component mark: null
    property string title: ""
    property string subtitle: ""
    default property alias button: buttonHolder.data

    width: parent ? parent.width : 300
    height: Math.max(26, texts.implicitHeight, buttonHolder.childrenRect.height)

    Item {
        id: markBox
        width: 26
        height: 26
        anchors.verticalCenter: parent.verticalCenter
        Loader { anchors.centerIn: parent; sourceComponent: row.mark }
    }
    Column {
        id: texts
        x: 26 + 12
        anchors.verticalCenter: parent.verticalCenter
        width: row.width - x - (buttonHolder.childrenRect.width > 0 ? buttonHolder.childrenRect.width + 12 : 0)
        spacing: 2
        Text {
            objectName: "methodTitle"
            width: parent.width
            text: row.title
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.headStyle(14, {weight: 700}).font
            elide: Text.ElideRight
        }
        Text {
            objectName: "methodSubtitle"
            width: parent.width
            text: row.subtitle
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(13).font
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
    }
    Item {
        id: buttonHolder
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: childrenRect.width
        height: childrenRect.height
    }
}
