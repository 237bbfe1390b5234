import QtQuick
import Quorvane

// Equal columns aligned at the bottom: in each a faint panel with the value
// and the bar (its share of the largest value, see StatCharts.columnShare),
// and the label under it (its first character with `initials`).
Item {
    id: chart
    // {label, value, highlight}
    property var columns: []
    property color barColour: AppColors.accent
    property real chartHeight: 150
    property bool initials: false
    readonly property real scale: StatCharts.columnScale(columns)

    implicitHeight: columns.length > 0 ? chartHeight : 0
    height: implicitHeight

    Row {
        anchors.fill: parent
        spacing: 6
        visible: chart.columns.length > 0
        Repeater {
            model: chart.columns
            delegate: Column {
                objectName: "statColumn"
                readonly property real share: StatCharts.columnShare(modelData.value, chart.scale)
                width: (chart.width - 6 * (chart.columns.length - 1)) / Math.max(1, chart.columns.length)
                height: chart.chartHeight
                spacing: 6
                Rectangle {
                    id: area
                    width: parent.width
                    height: parent.height - label.height - 6
                    radius: 8
                    color: Qt.rgba(AppColors.raised.r, AppColors.raised.g, AppColors.raised.b, 0.45)
                    Rectangle {
                        id: bar
                        objectName: "statColumnBar"
                        anchors.bottom: parent.bottom
                        width: parent.width
                        height: area.height * share
                        visible: share > 0
                        radius: 6
                        color: chart.barColour
                        // Square lower corners.
                        Rectangle {
                            anchors.bottom: parent.bottom
                            width: parent.width
                            height: Math.min(parent.height, parent.radius)
                            color: parent.color
                        }
                    }
                    Text {
                        objectName: "statColumnValue"
                        anchors.horizontalCenter: parent.horizontalCenter
                        anchors.bottom: bar.visible ? bar.top : parent.bottom
                        anchors.bottomMargin: 3
                        text: String(modelData.value)
                        textFormat: Text.PlainText
                        color: modelData.highlight ? AppColors.accent : AppColors.muted
                        font: AppTypography.bodyStyle(11).font
                    }
                }
                Text {
                    id: label
                    objectName: "statColumnLabel"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: StatCharts.columnLabel(modelData.label, chart.initials)
                    textFormat: Text.PlainText
                    color: modelData.highlight ? AppColors.accent : AppColors.muted
                    font: AppTypography.bodyStyle(11).font
                    elide: Text.ElideNone
                    // Cut only a label wider than its column: a clip on every
                    // label split each chart into a draw of its own per label.
                    clip: implicitWidth > width
                    maximumLineCount: 1
                }
            }
        }
    }
}
