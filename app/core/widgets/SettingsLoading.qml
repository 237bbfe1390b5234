import QtQuick
import Quorvane

// The inline loading line: a small spinner and "Loading…".
Row {
    spacing: 10
    BusySpinner {
        anchors.verticalCenter: parent.verticalCenter
        size: 16
        color: AppColors.accent
    }
    Text {
        objectName: "settingsLoadingText"
        anchors.verticalCenter: parent.verticalCenter
        text: "Loading…"
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.bodyStyle(13).font
    }
}
