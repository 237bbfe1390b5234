import QtQuick
import Quorvane

// What a chat shows before anything arrived: six shimmering bubbles, others'
// at the left (indented like their bubbles), own at the right.
SkeletonShimmer {
    id: root
    objectName: "circleChatSkeleton"
    property real windowWidth: 800
    property real sidePadding: 16

    Column {
        width: root.width
        topPadding: 16
        spacing: 14
        Repeater {
            model: [[false, 38, 0.52], [true, 38, 0.38], [false, 56, 0.66],
                    [true, 38, 0.46], [false, 38, 0.34], [true, 56, 0.58]]
            Item {
                required property var modelData
                width: root.width
                height: modelData[1]
                Skeleton {
                    objectName: "skeletonBubble"
                    x: modelData[0] ? root.width - root.sidePadding - width : root.sidePadding + 34
                    width: Math.min(root.windowWidth * modelData[2], root.width - root.sidePadding * 2 - 34)
                    height: modelData[1]
                    radius: 16
                }
            }
        }
    }
}
