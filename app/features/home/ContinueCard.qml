import QtQuick
import Quorvane

// A wide card of the continue-watching row: the picture with the time left
// and a progress bar, and the title line. A secondary click counts as a long press.
Tactile {
    id: root

    property var item: ({})
    property real pixelRatio: Screen.devicePixelRatio
    signal tapped()
    signal longPressed()

    readonly property int imagePixels: Math.round(pixelRatio * width)
    readonly property real progressFill: HomeMetrics.clampedProgress(item.progress || 0)

    implicitHeight: picture.height + 8 + titleLine.implicitHeight
    height: implicitHeight
    tap: function () { root.tapped() }
    longPress: function () { root.longPressed() }

    Rectangle {
        id: picture
        width: root.width
        height: root.width * 9 / 16
        radius: 16
        color: AppColors.placeholder

        RoundedPicture {
            id: image
            objectName: "continueImage"
            anchors.fill: parent
            radius: 16
            source: (root.item.imageUrl || "").length > 0 ? HomeMetrics.backdropSource(root.item.imageUrl, root.imagePixels) : ""
            decodeWidth: root.imagePixels
        }
        AppIcon {
            objectName: "continueBroken"
            anchors.centerIn: parent
            visible: image.failed
            size: 24
            color: AppColors.muted
            strokeWidth: 1.6
            icon: [["rect", {x: "3.5", y: "5", width: "17", height: "14", rx: "2.5", stroke: "currentColor"}],
                   ["circle", {cx: "9", cy: "10", r: "1.6", stroke: "currentColor"}],
                   ["path", {d: "M4 17L9.5 12.5L13 15.5L16 13L20 16.5", stroke: "currentColor"}]]
        }
        Rectangle {
            visible: (root.item.remainingLabel || "").length > 0
            x: parent.width - 8 - width
            y: parent.height - 10 - height
            width: remaining.implicitWidth + 16
            height: remaining.implicitHeight + 8
            radius: 8
            color: Qt.rgba(0, 0, 0, 0.72)
            Text {
                id: remaining
                anchors.centerIn: parent
                text: root.item.remainingLabel || ""
                textFormat: Text.PlainText
                color: "white"
                font: AppTypography.bodyStyle(12, {weight: 500}).font
            }
        }
        Rectangle {
            objectName: "progressTrack"
            width: parent.width
            height: 4
            y: parent.height - 4
            color: Qt.rgba(1, 1, 1, 0.28)
            Rectangle {
                objectName: "progressFill"
                width: parent.width * root.progressFill
                height: parent.height
                color: "#E00006"
            }
        }
    }
    Text {
        id: titleLine
        objectName: "continueTitle"
        y: picture.height + 8
        width: root.width
        text: root.item.titleLine || ""
        textFormat: Text.PlainText
        color: "white"
        elide: Text.ElideRight
        maximumLineCount: 1
        font: AppTypography.headStyle(14).font
    }
}
