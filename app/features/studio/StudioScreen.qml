import QtQuick
import Quorvane

// One studio: logo band, name with the share button, a "STUDIO" badge and
// the description, over the studio's titles.
CollectionScreen {
    id: page
    objectName: "studioScreen"

    readonly property alias studioState: ss

    StudioScreenState {
        id: ss
        view: page
    }

    header: Component {
        Column {
            objectName: "studioHeader"
            width: parent ? parent.width : 0
            spacing: 12
            topPadding: 8

            Item {
                width: parent.width
                height: 64
                Rectangle {
                    objectName: "studioLogoCard"
                    visible: ss.photo.length > 0 && logo.status !== Image.Error
                    width: Math.min(parent.width, logo.status === Image.Ready ? logo.paintedWidth + 24 : 0)
                    height: 64
                    radius: 12
                    color: "white"
                    Image {
                        id: logo
                        x: 12; y: 8
                        width: parent.parent.width - 24
                        height: 48
                        fillMode: Image.PreserveAspectFit
                        horizontalAlignment: Image.AlignLeft
                        asynchronous: true
                        source: ss.photo.length > 0 ? CdnImages.source(ss.photo, Math.round(640 * Screen.devicePixelRatio)) : ""
                    }
                }
                Text {
                    objectName: "studioLogoName"
                    visible: ss.photo.length === 0 || logo.status === Image.Error
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    text: ss.title
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppColors.text
                    font: AppTypography.headStyle(28, {weight: 800}).font
                }
            }
            Row {
                spacing: 10
                Text {
                    objectName: "studioTitle"
                    anchors.verticalCenter: parent.verticalCenter
                    text: ss.title
                    textFormat: Text.PlainText
                    color: AppColors.text
                    font: AppTypography.headStyle(22, {weight: 700}).font
                }
                Tactile {
                    objectName: "studioShare"
                    visible: ss.canShare
                    width: 36; height: 36
                    tap: function () { ss.share() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Share"
                    Rectangle {
                        anchors.fill: parent; radius: 18
                        color: AppColors.surface
                        border.width: 1; border.color: AppColors.outline
                    }
                    AppIcon {
                        anchors.centerIn: parent
                        icon: [["path", {d: "M12 15V4M8 8L12 4L16 8M6 12V19H18V12", stroke: "currentColor"}]]
                        size: 16; strokeWidth: 1.8; color: AppColors.text
                    }
                }
            }
            Rectangle {
                width: badge.implicitWidth + 16; height: 22; radius: 11
                color: AppColors.alpha(AppColors.text, 0.08)
                border.width: 1; border.color: AppColors.outline
                Text {
                    id: badge
                    anchors.centerIn: parent
                    text: "STUDIO"
                    color: AppColors.text
                    font: AppTypography.bodyStyle(11, {weight: 700}).font
                }
            }
            Text {
                objectName: "studioBiography"
                visible: text.length > 0
                width: parent.width
                text: ss.biography
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                color: AppColors.muted
                font: AppTypography.bodyStyle(14).font
            }
        }
    }
}
