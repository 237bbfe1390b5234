import QtQuick
import Quorvane

// A file row's placeholder: a card with a short bar over a longer line, a
// small square and the round button's circle at the right.
Rectangle {
    id: card
    objectName: "qualityRowSkeleton"
    height: 72
    radius: 14
    color: "transparent"
    border.width: 1
    border.color: AppColors.outline

    Column {
        x: 14
        width: card.width - 14 - right.width - 28
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Skeleton { width: 58; height: 15; radius: 5 }
        Skeleton { width: parent.width * 0.7; height: 11; radius: 5.5 }
    }
    Row {
        id: right
        anchors.right: parent.right
        anchors.rightMargin: 14
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12
        Skeleton { anchors.verticalCenter: parent.verticalCenter; width: 16; height: 16; radius: 4 }
        Skeleton { anchors.verticalCenter: parent.verticalCenter; width: 40; height: 40; radius: 20 }
    }
}
