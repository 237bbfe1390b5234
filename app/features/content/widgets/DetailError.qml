import QtQuick
import Quorvane

// The failed first load: a heading, a line and Retry.
Column {
    id: root
    objectName: "detailError"
    signal retry()

    topPadding: 48
    bottomPadding: 48

    Text {
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        text: "Couldn't load this title."
        color: AppColors.text
        font.pixelSize: 18
        font.weight: Font.DemiBold
    }
    Item { width: 1; height: 8 }
    Text {
        width: root.width
        horizontalAlignment: Text.AlignHCenter
        text: "Check your connection and try again."
        color: AppColors.muted
        font.pixelSize: 14
    }
    Item { width: 1; height: 20 }
    Tactile {
        objectName: "detailRetry"
        anchors.horizontalCenter: parent.horizontalCenter
        width: retryText.implicitWidth + 52
        height: 42
        tap: function () { root.retry() }
        Accessible.role: Accessible.Button
        Accessible.name: "Retry"
        Rectangle {
            width: parent.width
            height: 42
            radius: 21
            color: AppColors.text
            Text {
                id: retryText
                anchors.centerIn: parent
                text: "Retry"
                color: AppColors.background
                font.pixelSize: 14
                font.weight: Font.DemiBold
            }
        }
    }
}
