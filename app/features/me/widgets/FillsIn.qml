import QtQuick
import Quorvane

// What an empty statistic shows.
Text {
    property real spaceAbove: 0
    objectName: "fillsIn"
    topPadding: spaceAbove
    text: "Fills in as you watch"
    textFormat: Text.PlainText
    color: AppColors.muted
    font: AppTypography.bodyStyle(12.5).font
}
