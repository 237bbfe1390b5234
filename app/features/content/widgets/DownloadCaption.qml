import QtQuick
import Quorvane

// The picker's small spaced-out caption over a section ("AUDIO", "SUBTITLES").
Text {
    property string caption
    objectName: "downloadCaption"
    textFormat: Text.PlainText
    text: caption.toUpperCase()
    color: AppColors.muted
    font: AppTypography.bodyStyle(11, {weight: 700, letterSpacing: 1.2}).font
}
