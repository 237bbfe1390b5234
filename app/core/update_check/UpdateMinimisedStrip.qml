import QtQuick
import QtQuick.Shapes
import Quorvane

// The banner while an update downloads in the background: one line with a
// small progress ring; a tap brings the card back.
Tactile {
    id: strip

    property real fraction: -1
    property string percentText
    property string accessibleLabel
    signal expandRequested()

    implicitWidth: 420
    implicitHeight: 44
    pressedScale: 0.955
    tap: function() { strip.expandRequested() }
    Accessible.role: Accessible.Button
    Accessible.name: accessibleLabel

    Rectangle {
        objectName: "updateStrip"
        anchors.fill: parent
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.outline
        radius: 14

        Item {
            id: ring
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: 14
            height: 14
            readonly property bool indeterminate: strip.fraction < 0

            Shape {
                anchors.fill: parent
                rotation: ring.indeterminate ? spin.angle : 0
                ShapePath {
                    strokeColor: AppColors.control
                    strokeWidth: 2
                    fillColor: "transparent"
                    PathAngleArc { centerX: 7; centerY: 7; radiusX: 6; radiusY: 6; startAngle: 0; sweepAngle: 360 }
                }
                ShapePath {
                    strokeColor: AppColors.accent
                    strokeWidth: 2
                    fillColor: "transparent"
                    capStyle: ShapePath.RoundCap
                    PathAngleArc {
                        centerX: 7; centerY: 7; radiusX: 6; radiusY: 6
                        startAngle: -90
                        sweepAngle: ring.indeterminate ? 90 : 360 * strip.fraction
                    }
                }
            }
            QtObject {
                id: spin
                property real angle: 0
            }
            NumberAnimation {
                target: spin
                property: "angle"
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: ring.indeterminate && strip.visible && !AppMotion.reducedMotion
            }
        }

        Text {
            anchors.left: ring.right
            anchors.leftMargin: 10
            anchors.verticalCenter: parent.verticalCenter
            text: "Downloading update"
            color: AppColors.text
            font: AppTypography.headStyle(14).font
        }
        Text {
            objectName: "updateStripPercent"
            anchors.right: parent.right
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            text: strip.percentText
            color: AppColors.muted
            font: AppTypography.bodyStyle(13).font
        }
    }
}
