import QtQuick
import Quorvane

// The empty room and the failed chat: a large people icon, a heading, a line
// and, when failed, a "Retry" pill.
Item {
    id: root
    objectName: failed ? "circleChatFailed" : "circleChatEmpty"
    property bool failed: false
    property var retry: null

    Column {
        anchors.centerIn: parent
        width: Math.min(parent.width - 48, 360)
        spacing: 10
        AppIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            icon: "people"
            size: 56
            strokeWidth: 1.4
            color: AppColors.alpha(root.failed ? AppColors.danger : AppColors.muted, 0.5)
        }
        Text {
            objectName: "noticeHeading"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: root.failed ? "Couldn't open this circle" : "The room is yours"
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.headStyle(20, {weight: 700}).font
        }
        Text {
            objectName: "noticeLine"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: root.failed ? "Check your connection and try again."
                              : "Say hi, drop a title or start a poll — it all lands here."
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(14).font
        }
        Item {
            visible: root.failed
            width: parent.width
            height: 52
            Tactile {
                objectName: "chatRetry"
                anchors.centerIn: parent
                width: retryPill.width
                height: 40
                tap: function () { if (root.retry) root.retry() }
                Rectangle {
                    id: retryPill
                    width: retryText.implicitWidth + 36
                    height: 40
                    radius: 20
                    color: AppColors.surface
                    border.width: 1
                    border.color: AppColors.outline
                    Text {
                        id: retryText
                        anchors.centerIn: parent
                        text: "Retry"
                        textFormat: Text.PlainText
                        color: AppColors.text
                        font: AppTypography.bodyStyle(14, {weight: 600}).font
                    }
                }
            }
        }
    }
}
