import QtQuick
import Quorvane

// A card's heading: an optional small eyebrow line above the bold title.
Column {
    property string title: ""
    property string eyebrow: ""
    spacing: 3
    Text {
        objectName: "sectionEyebrow"
        visible: text.length > 0
        text: parent.eyebrow
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.bodyStyle(11, {weight: 600, letterSpacing: 1.2}).font
    }
    Text {
        objectName: "sectionTitle"
        text: parent.title
        textFormat: Text.PlainText
        color: AppColors.text
        font: AppTypography.headStyle(19, {weight: 700}).font
    }
}
