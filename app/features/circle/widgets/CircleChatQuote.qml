import QtQuick
import Quorvane

// The message a reply answers, as the service quoted it: a thin bar on the
// left over a faint fill, the quoted author's name and the excerpt, one line
// each.
Item {
    id: root
    objectName: "circleChatQuote"
    property bool mine: false
    property string author
    property string excerpt
    property real maxWidth: 300

    readonly property color barColor: mine ? AppColors.background : AppColors.accent
    implicitWidth: Math.min(maxWidth, Math.max(authorText.implicitWidth, excerptText.implicitWidth) + 18)
    implicitHeight: column.implicitHeight + 10
    width: implicitWidth
    height: implicitHeight

    // Its empty texts would keep every scroll step of the chat walking it
    // (see quiet_texts.h).
    Component.onCompleted: QuietTexts.settle(root)

    Rectangle {
        anchors.fill: parent
        radius: 6
        color: root.mine ? Qt.rgba(0, 0, 0, 0.12) : AppColors.alpha(AppColors.accent, 0.08)
    }
    Rectangle {
        width: 3
        height: parent.height
        radius: 1.5
        color: root.barColor
    }
    Column {
        id: column
        x: 10
        y: 5
        width: root.width - 16
        Text {
            id: authorText
            objectName: "quoteAuthor"
            width: parent.width
            text: root.author
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.barColor
            font: AppTypography.bodyStyle(12, {weight: 600}).font
        }
        Text {
            id: excerptText
            objectName: "quoteExcerpt"
            width: parent.width
            text: root.excerpt
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: root.mine ? Qt.rgba(0, 0, 0, 0.6) : AppColors.muted
            font: AppTypography.bodyStyle(12).font
        }
    }
}
