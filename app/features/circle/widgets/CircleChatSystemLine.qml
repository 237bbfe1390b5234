import QtQuick
import Quorvane

// A system message of a chat (a member joined, left, was added or removed):
// a centred pill with its sentence; nothing when it carries none. Two lines
// at most: a member's name can be thousands of characters long, and the
// pill stays a line in the chat, cut with an ellipsis.
Item {
    id: root
    objectName: "circleChatSystemLine"
    property string line
    property real maxWidth: 400
    implicitHeight: line.length > 0 ? pill.height + 12 : 0
    height: implicitHeight

    Rectangle {
        id: pill
        visible: root.line.length > 0
        anchors.centerIn: parent
        width: Math.min(lineText.implicitWidth + 24, root.maxWidth)
        height: lineText.implicitHeight + 8
        radius: 11
        color: AppColors.alpha(AppColors.surface, 0.7)
        Text {
            id: lineText
            objectName: "systemLineText"
            anchors.centerIn: parent
            width: Math.min(implicitWidth, root.maxWidth - 24)
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            text: root.line
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(12).font
        }
    }
}
