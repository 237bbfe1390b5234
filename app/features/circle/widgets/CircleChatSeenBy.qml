import QtQuick
import Quorvane

// Under the last message, at the right: "Seen" in a direct chat; else
// "Seen by", the faces of the first six viewers and "+N" for the rest;
// nothing while nobody has seen the chat.
Item {
    id: root
    objectName: "circleChatSeenBy"
    property string label
    property var faces: []
    property string more
    property real sidePadding: 16
    implicitHeight: label.length > 0 ? 28 : 4
    height: implicitHeight

    // Its empty texts would keep every scroll step of the chat walking it
    // (see quiet_texts.h).
    Component.onCompleted: QuietTexts.settle(root)

    Row {
        visible: root.label.length > 0
        anchors.right: parent.right
        anchors.rightMargin: root.sidePadding
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
        Text {
            objectName: "seenByLabel"
            anchors.verticalCenter: parent.verticalCenter
            rightPadding: 2
            text: root.label
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(11).font
        }
        Repeater {
            model: root.faces
            CircleFace {
                required property var modelData
                objectName: "seenByFace"
                anchors.verticalCenter: parent.verticalCenter
                size: 16
                image: modelData.image
                initial: modelData.initial
            }
        }
        Text {
            objectName: "seenByMore"
            visible: root.more.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: root.more
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(11, {weight: 600}).font
        }
    }
}
