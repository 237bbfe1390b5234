import QtQuick
import QtQuick.Shapes
import Quorvane

// A milestone's progress: the track circle, the arc of the percent given
// (a full ring from 100 up), "<percent>%" over "<watched> of <total>" in the
// middle, and the title and subtitle under it.
Column {
    id: ring
    property string title: ""
    property string subtitle: ""
    property real total: 0
    property real watched: 0
    property real percent: 0
    property real size: 116
    property var tap: null
    readonly property real sweep: StatCharts.ringSweep(percent)
    readonly property real stroke: 9

    width: size
    spacing: 8

    Item {
        width: ring.size
        height: ring.size
        Shape {
            anchors.fill: parent
            ShapePath {
                strokeColor: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.10)
                strokeWidth: ring.stroke
                fillColor: "transparent"
                PathAngleArc {
                    centerX: ring.size / 2
                    centerY: ring.size / 2
                    radiusX: (ring.size - ring.stroke) / 2
                    radiusY: (ring.size - ring.stroke) / 2
                    startAngle: 0
                    sweepAngle: 360
                }
            }
        }
        Shape {
            objectName: "milestoneArc"
            anchors.fill: parent
            visible: ring.sweep > 0
            ShapePath {
                strokeColor: AppColors.accent
                strokeWidth: ring.stroke
                fillColor: "transparent"
                capStyle: ShapePath.RoundCap
                PathAngleArc {
                    centerX: ring.size / 2
                    centerY: ring.size / 2
                    radiusX: (ring.size - ring.stroke) / 2
                    radiusY: (ring.size - ring.stroke) / 2
                    startAngle: -90
                    sweepAngle: ring.sweep
                }
            }
        }
        Column {
            anchors.centerIn: parent
            Text {
                objectName: "milestonePercent"
                anchors.horizontalCenter: parent.horizontalCenter
                text: Math.round(ring.percent) + "%"
                textFormat: Text.PlainText
                color: AppColors.text
                font: AppTypography.headStyle(ring.size * 0.2, {weight: 600}).font
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: ring.watched + " of " + ring.total
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(11).font
            }
        }
        TapHandler {
            enabled: ring.tap !== null
            onTapped: ring.tap()
        }
    }
    Text {
        objectName: "milestoneTitle"
        visible: ring.title.length > 0
        width: ring.size
        horizontalAlignment: Text.AlignHCenter
        text: ring.title
        textFormat: Text.PlainText
        color: AppColors.text
        font: AppTypography.headStyle(13, {weight: 600}).font
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
    }
    Text {
        visible: ring.subtitle.length > 0
        width: ring.size
        horizontalAlignment: Text.AlignHCenter
        text: ring.subtitle
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.bodyStyle(11.5).font
        elide: Text.ElideRight
        maximumLineCount: 1
    }
}
