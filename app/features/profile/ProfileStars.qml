import QtQuick
import Quorvane

// Five stars in the accent colour: "full", "half" or "empty" each.
Row {
    id: stars
    property var kinds: []
    property real size: 14
    spacing: 2
    readonly property var starPath: "M12 2.8l2.8 5.9 6.4.8-4.7 4.4 1.2 6.4L12 17.2l-5.7 3.1 1.2-6.4-4.7-4.4 6.4-.8z"
    Repeater {
        model: stars.kinds
        Item {
            required property string modelData
            objectName: "star_" + modelData
            width: stars.size
            height: stars.size
            AppIcon {
                anchors.fill: parent
                size: stars.size; strokeWidth: 1.6; color: AppColors.accent
                icon: [["path", {d: stars.starPath, stroke: "currentColor", strokeLinejoin: "round"}]]
            }
            Item {
                visible: modelData !== "empty"
                width: modelData === "half" ? parent.width / 2 : parent.width
                height: parent.height
                clip: true
                AppIcon {
                    width: stars.size; height: stars.size
                    size: stars.size; strokeWidth: 1.6; color: AppColors.accent
                    icon: [["path", {d: stars.starPath, stroke: "currentColor", fill: "currentColor", strokeLinejoin: "round"}]]
                }
            }
        }
    }
}
