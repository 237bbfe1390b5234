import QtQuick
import Quorvane

// "Couldn't load episodes." with a Retry pill.
Item {
    id: root
    objectName: "guideError"
    property var retry: null
    implicitHeight: Math.max(message.implicitHeight, 36) + 24

    Text {
        id: message
        objectName: "guideErrorText"
        y: 12 + (Math.max(implicitHeight, 36) - implicitHeight) / 2
        width: Math.max(0, root.width - button.width - 12)
        text: "Couldn't load episodes."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppColors.muted
        font: AppTypography.proseStyle(AppColors.muted, 14).font
        lineHeight: 1.5
        lineHeightMode: Text.ProportionalHeight
    }
    Tactile {
        id: button
        objectName: "guideRetry"
        x: root.width - width
        y: 12 + (Math.max(message.implicitHeight, 36) - 36) / 2
        width: retryText.implicitWidth + 36
        height: 36
        pressedScale: 0.955
        tap: function () { if (root.retry) root.retry() }
        activeFocusOnTab: true
        Keys.onReturnPressed: if (root.retry) root.retry()
        Keys.onEnterPressed: if (root.retry) root.retry()
        Accessible.role: Accessible.Button
        Accessible.name: "Retry"
        Rectangle {
            width: button.width
            height: 36
            radius: 18
            color: AppColors.surface
            border.width: button.activeFocus ? 2 : 1
            border.color: button.activeFocus ? AppColors.accent : AppColors.outline
            Text {
                id: retryText
                anchors.centerIn: parent
                text: "Retry"
                textFormat: Text.PlainText
                color: AppColors.text
                font: AppTypography.headStyle(13, {weight: 600, letterSpacing: 0}).font
            }
        }
    }
}
