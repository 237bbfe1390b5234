import QtQuick
import Quorvane

// A line of the guide in place of episodes.
Item {
    id: root
    property string text
    implicitHeight: label.implicitHeight + 24

    Text {
        id: label
        objectName: "guideNote"
        y: 12
        width: root.width
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppColors.muted
        font: AppTypography.proseStyle(AppColors.muted, 14).font
        lineHeight: 1.5
        lineHeightMode: Text.ProportionalHeight
    }
}
