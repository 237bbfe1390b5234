import QtQuick
import Quorvane

// "Follow" (accent pill, a person with a plus) or "Following" (raised pill,
// a person with a check mark); always tappable.
Tactile {
    id: button
    property bool following: false
    width: pill.width
    height: 36
    pressedScale: 0.95
    Accessible.role: Accessible.Button
    Accessible.name: following ? "Following" : "Follow"
    Rectangle {
        id: pill
        width: row.implicitWidth + 28
        height: 36
        radius: 18
        color: button.following ? AppColors.raised : AppColors.accent
        border.width: 1
        border.color: button.following ? AppColors.outline : AppColors.accent
        readonly property color ink: button.following ? AppColors.text : AppColors.background
        Row {
            id: row
            anchors.centerIn: parent
            spacing: 7
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                size: 16; strokeWidth: 1.8; color: pill.ink
                icon: button.following
                      ? [["circle", {cx: 9, cy: 8, r: 4, stroke: "currentColor"}],
                         ["path", {d: "M2 20c0-3.9 3.1-7 7-7 1.6 0 3 .5 4.2 1.4", stroke: "currentColor", strokeLinecap: "round"}],
                         ["path", {d: "M15 18l2.2 2.2L22 15.5", stroke: "currentColor", strokeLinecap: "round", strokeLinejoin: "round"}]]
                      : [["circle", {cx: 9, cy: 8, r: 4, stroke: "currentColor"}],
                         ["path", {d: "M2 20c0-3.9 3.1-7 7-7 1.6 0 3 .5 4.2 1.4", stroke: "currentColor", strokeLinecap: "round"}],
                         ["path", {d: "M18.5 14v7M15 17.5h7", stroke: "currentColor", strokeLinecap: "round"}]]
            }
            Text {
                objectName: "followLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: button.following ? "Following" : "Follow"
                textFormat: Text.PlainText
                color: pill.ink
                font: AppTypography.bodyStyle(13.5, {weight: 600}).font
            }
        }
    }
}
