import QtQuick
import Quorvane

// Draws the bar of a snack-bar messenger (the app's one by default). The
// root view places one host over all of its content.
Item {
    id: host

    property var messenger: AppSnackMessenger

    anchors.fill: parent
    z: 1000

    Item {
        id: bar
        objectName: "snackBar"

        readonly property bool shown: host.messenger.active && !host.messenger.leaving
        readonly property color tint: host.messenger.tint

        x: 16
        width: host.width - 32
        height: box.height
        y: host.height - 92 - height + (shown ? 0 : 16)
        opacity: shown ? 1 : 0
        visible: host.messenger.active || opacity > 0

        Behavior on opacity { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }
        Behavior on y { NumberAnimation { duration: 180; easing.type: Easing.OutCubic } }

        SoftShadow {
            radius: 16
            blur: 14
            offsetY: 6
            color: Qt.rgba(0, 0, 0, 0.45)
        }

        Rectangle {
            id: box
            objectName: "snackBox"
            width: parent.width
            height: Math.max(34, texts.implicitHeight) + 24
            radius: 16
            color: AppColors.raised
            border.width: 1
            border.color: AppColors.alpha(AppColors.outline, 0.7)

            TapHandler {
                enabled: host.messenger.tappable
                onTapped: host.messenger.tap()
            }
            HoverHandler {
                enabled: host.messenger.tappable
                cursorShape: Qt.PointingHandCursor
            }

            Rectangle {
                id: mark
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                width: 34
                height: 34
                radius: 17
                color: AppColors.alpha(bar.tint, 0.15)

                AppIcon {
                    objectName: "snackIcon"
                    anchors.centerIn: parent
                    icon: host.messenger.iconName
                    size: 16
                    strokeWidth: 2
                    color: bar.tint
                }
            }

            Column {
                id: texts
                anchors.left: mark.right
                anchors.leftMargin: 12
                anchors.right: chevron.visible ? chevron.left : parent.right
                anchors.rightMargin: chevron.visible ? 10 : 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    objectName: "snackMessage"
                    width: parent.width
                    text: host.messenger.message
                    color: AppColors.text
                    font: AppTypography.headStyle(13.5).font
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "snackDetail"
                    width: parent.width
                    visible: text.length > 0
                    text: host.messenger.detail
                    color: AppColors.muted
                    font: AppTypography.proseStyle(AppColors.muted, 11.5).font
                    lineHeightMode: Text.ProportionalHeight
                    lineHeight: 1.35
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
            }

            AppIcon {
                id: chevron
                objectName: "snackChevron"
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                visible: host.messenger.tappable
                icon: "chevron-right"
                size: 16
                color: AppColors.muted
            }
        }
    }
}
