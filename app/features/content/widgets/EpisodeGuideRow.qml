import QtQuick
import Quorvane

// One episode of the compact guide: number, title, running time or size, and
// a mark (spinner while it starts, eye when watched, play without progress,
// else the progress tick). It reacts only while enabled.
Tactile {
    id: root

    property int number: 0
    property string title
    property string subtitle
    property real progress: -1
    property bool watched: false
    property bool starting: false
    property bool active: true
    property var play: null

    height: Math.max(48, content.implicitHeight + 12) + 1
    pressedScale: 0.985
    tap: active ? function () { if (root.play) root.play() } : null
    activeFocusOnTab: true
    Keys.onReturnPressed: if (root.active && root.play) root.play()
    Keys.onEnterPressed: if (root.active && root.play) root.play()
    Accessible.role: Accessible.Button
    Accessible.name: number + ". " + title

    Rectangle {
        anchors.fill: parent
        color: root.activeFocus ? AppColors.alpha(AppColors.text, 0.06) : "transparent"
    }
    Item {
        id: content
        y: 6
        width: root.width
        height: root.height - 13
        implicitHeight: Math.max(titleText.implicitHeight, 16)
        Text {
            id: numberText
            width: 30
            anchors.verticalCenter: parent.verticalCenter
            text: root.number
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(13, {weight: 500}).font
        }
        Text {
            id: titleText
            objectName: "guideRowTitle"
            x: 30
            width: Math.max(0, mark.x - 12 - (subtitleText.visible ? subtitleText.implicitWidth + 12 : 0) - x)
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: AppColors.text
            font: AppTypography.bodyStyle(14, {weight: 500, letterSpacing: -0.2}).font
        }
        Text {
            id: subtitleText
            objectName: "guideRowSubtitle"
            visible: root.subtitle.length > 0
            x: mark.x - 12 - implicitWidth
            anchors.verticalCenter: parent.verticalCenter
            text: root.subtitle
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(12).font
        }
        Item {
            id: mark
            x: parent.width - width
            width: root.starting ? 14 : (!root.watched && root.progress >= 0 ? 34 : 16)
            height: 16
            anchors.verticalCenter: parent.verticalCenter
            BusySpinner {
                objectName: "guideRowSpinner"
                visible: root.starting
                anchors.centerIn: parent
                size: 14
                strokeWidth: 2
                color: AppColors.accent
            }
            AppIcon {
                objectName: "guideRowEye"
                visible: !root.starting && root.watched
                anchors.centerIn: parent
                icon: "eye"
                size: 16
                color: AppColors.muted
            }
            AppIcon {
                objectName: "guideRowPlay"
                visible: !root.starting && !root.watched && root.progress < 0
                anchors.centerIn: parent
                icon: "play"
                size: 16
                color: AppColors.muted
            }
            Rectangle {
                objectName: "guideRowTick"
                visible: !root.starting && !root.watched && root.progress >= 0
                anchors.verticalCenter: parent.verticalCenter
                width: 34
                height: 3
                radius: 1.5
                color: AppColors.outline
                Rectangle {
                    width: Math.max(0, Math.min(1, root.progress)) * parent.width
                    height: 3
                    radius: 1.5
                    color: AppColors.accent
                }
            }
        }
    }
    Rectangle {
        y: root.height - 1
        width: root.width
        height: 1
        color: AppColors.alpha(AppColors.outline, 0.35)
    }
}
