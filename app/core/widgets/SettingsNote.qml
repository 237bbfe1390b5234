import QtQuick
import Quorvane

// A soft boxed hint across the full width.
Rectangle {
    id: note
    property string text: ""

    width: parent ? parent.width : implicitWidth
    implicitWidth: 280
    implicitHeight: label.implicitHeight + 24
    height: implicitHeight
    radius: 12
    color: AppColors.background
    border.width: 1
    border.color: AppColors.outline

    Text {
        id: label
        objectName: "settingsNoteText"
        x: 14
        y: 12
        width: note.width - 28
        text: note.text
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.bodyStyle(13).font
        wrapMode: Text.Wrap
    }
}
