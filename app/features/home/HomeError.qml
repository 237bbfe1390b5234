import QtQuick
import Quorvane

// The feed's error block with its Retry button.
Item {
    id: root
    property var retry: null
    implicitHeight: column.implicitHeight + 96
    width: parent ? parent.width : 0

    Column {
        id: column
        objectName: "homeError"
        x: 16
        y: 48
        width: root.width - 32
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Couldn't reach Quorvane."
            color: AppColors.text
            font: AppTypography.headStyle(18, {weight: 600, letterSpacing: -0.3}).font
        }
        Item { width: 1; height: 8 }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Check your connection and try again."
            color: AppColors.muted
            font: AppTypography.bodyStyle(14).font
        }
        Item { width: 1; height: 20 }
        RetryButton {
            objectName: "homeRetry"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Retry"
            action: root.retry
        }
    }
}
