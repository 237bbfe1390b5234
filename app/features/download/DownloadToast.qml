import QtQuick
import Quorvane

// The toast of queued and finished downloads: a card at most 520 px wide,
// centred near the bottom of the window, that fades in while sliding up and
// opens Downloads when tapped. Its owner (the download feedback) sets the
// texts, calls enter() on every announcement and leave() when its stay ends.
Item {
    id: toast
    objectName: "downloadToast"

    property string title
    property string subtitle
    readonly property bool reducedMotion: AppMotion.reducedMotion
    // 0 hidden, 1 in place.
    property real shownValue: 0
    readonly property bool leaving: outAnimation.running

    signal followed()
    signal gone()

    function enter() {
        outAnimation.stop()
        if (reducedMotion) {
            shownValue = 1
            return
        }
        if (shownValue < 1 && !inAnimation.running)
            inAnimation.restart()
    }
    function leave() {
        inAnimation.stop()
        if (reducedMotion) {
            shownValue = 0
            toast.gone()
            return
        }
        outAnimation.restart()
    }

    anchors.fill: parent
    z: 1001

    NumberAnimation {
        id: inAnimation
        target: toast
        property: "shownValue"
        to: 1
        duration: 220
        easing.type: Easing.OutCubic
    }
    NumberAnimation {
        id: outAnimation
        target: toast
        property: "shownValue"
        to: 0
        duration: 160
        easing.type: Easing.InCubic
        onFinished: toast.gone()
    }

    Item {
        id: card
        objectName: "downloadToastCard"
        width: Math.min(520, toast.width - 32)
        height: box.height
        x: Math.round((toast.width - width) / 2)
        y: toast.height - 92 - height + (1 - toast.shownValue) * 16
        opacity: toast.shownValue
        visible: opacity > 0

        Accessible.role: Accessible.Button
        Accessible.name: toast.title
        Accessible.description: toast.subtitle
        Accessible.onPressAction: toast.followed()

        SoftShadow {
            radius: 16
            blur: 14
            offsetY: 6
            color: Qt.rgba(0, 0, 0, 0.45)
        }

        Rectangle {
            id: box
            width: parent.width
            height: Math.max(36, texts.implicitHeight) + 24
            radius: 16
            color: AppColors.raised
            border.width: 1
            border.color: AppColors.alpha(AppColors.outline, 0.7)

            TapHandler {
                onTapped: toast.followed()
            }
            HoverHandler {
                cursorShape: Qt.PointingHandCursor
            }

            Rectangle {
                id: mark
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 36
                height: 36
                radius: 18
                color: AppColors.alpha(AppColors.accent, 0.16)

                AppIcon {
                    anchors.centerIn: parent
                    icon: "download"
                    size: 18
                    strokeWidth: 2
                    color: AppColors.accent
                }
            }

            Column {
                id: texts
                anchors.left: mark.right
                anchors.leftMargin: 12
                anchors.right: chevron.left
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    objectName: "downloadToastTitle"
                    width: parent.width
                    text: toast.title
                    textFormat: Text.PlainText
                    color: AppColors.text
                    font: AppTypography.headStyle(13.5).font
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "downloadToastSubtitle"
                    width: parent.width
                    visible: text.length > 0
                    text: toast.subtitle
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.proseStyle(AppColors.muted, 11.5).font
                    lineHeightMode: Text.ProportionalHeight
                    lineHeight: 1.35
                    wrapMode: Text.WrapAnywhere
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }

            AppIcon {
                id: chevron
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                icon: "chevron-right"
                size: 16
                color: AppColors.muted
            }
        }
    }
}
