import QtQuick
import Quorvane

// The guide's header: a pill, "Seasons & Episodes", the count label (it gives
// way first) and, on the right, an optional trailing control; a hairline
// below.
Item {
    id: root

    property string countLabel
    property Component trailing: null
    property real topPad: 4
    property real bottomPad: 8

    implicitHeight: topPad + Math.max(titleText.implicitHeight, trailer.item ? trailer.item.height : 0) + bottomPad + 1

    Item {
        id: line
        y: root.topPad
        width: root.width
        height: Math.max(titleText.implicitHeight, trailer.item ? trailer.item.height : 0)

        Rectangle {
            id: pill
            width: 4
            height: 16
            radius: 2
            anchors.verticalCenter: parent.verticalCenter
            color: AppColors.text
        }
        Text {
            id: titleText
            objectName: "guideTitle"
            x: pill.width + 8
            anchors.verticalCenter: parent.verticalCenter
            text: "Seasons & Episodes"
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.headStyle(16, {weight: 500, letterSpacing: -0.2}).font
        }
        Text {
            objectName: "guideCount"
            visible: root.countLabel.length > 0
            x: titleText.x + titleText.implicitWidth + 8
            width: Math.max(0, (trailer.item ? trailer.x - 14 : line.width) - x)
            anchors.verticalCenter: parent.verticalCenter
            text: root.countLabel
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: AppColors.muted
            font: AppTypography.bodyStyle(13).font
        }
        Loader {
            id: trailer
            active: root.trailing !== null
            sourceComponent: root.trailing
            x: line.width - (item ? item.width : 0)
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Rectangle {
        y: root.height - 1
        width: root.width
        height: 1
        color: AppColors.alpha(AppColors.outline, 0.5)
    }
}
