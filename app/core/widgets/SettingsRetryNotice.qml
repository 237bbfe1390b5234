import QtQuick
import Quorvane

// A failure line with a plain "Retry" button under it.
Column {
    id: notice
    property string message: ""
    property var retry: null

    width: parent ? parent.width : implicitWidth
    spacing: 10

    Text {
        objectName: "settingsRetryMessage"
        width: notice.width
        text: notice.message
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.proseStyle(AppColors.muted, 14).font
        wrapMode: Text.Wrap
    }
    SettingsButton {
        objectName: "settingsRetryButton"
        label: "Retry"
        kind: SettingsButtonKind.Plain
        action: notice.retry
    }
}
