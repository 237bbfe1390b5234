import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvane

// The hero of the Me screen: "YOUR QUORVANE" over a short amber rule, the pen
// and share buttons, then the avatar beside the display name, the handle pill
// and "Member since <label>".
Rectangle {
    id: hero
    objectName: "meHero"

    property string memberSince: ""
    property bool editable: false
    // Whether the user's picture address may be loaded at all.
    property bool loadable: false
    property var edit: null
    property var share: null

    implicitHeight: content.implicitHeight + 40
    radius: 24
    clip: true
    gradient: Gradient {
        orientation: Gradient.Vertical
        GradientStop { position: 0; color: "#2A1D12" }
        GradientStop { position: 1; color: "#15100B" }
    }
    border.width: 1
    border.color: Qt.rgba(1, 0.75, 0.35, 0.14)

    // Soft amber glows.
    Rectangle {
        x: hero.width - width * 0.6; y: -height * 0.45
        width: 220; height: 220; radius: 110
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(1, 0.66, 0.25, 0.22) }
            GradientStop { position: 1; color: Qt.rgba(1, 0.66, 0.25, 0) }
        }
    }
    Rectangle {
        x: -width * 0.4; y: hero.height - height * 0.5
        width: 180; height: 180; radius: 90
        gradient: Gradient {
            GradientStop { position: 0; color: Qt.rgba(0.9, 0.45, 0.15, 0.16) }
            GradientStop { position: 1; color: Qt.rgba(0.9, 0.45, 0.15, 0) }
        }
    }

    Column {
        id: content
        x: 20
        y: 20
        width: hero.width - 40
        spacing: 18

        Item {
            width: parent.width
            height: 36
            Column {
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                Text {
                    text: "YOUR QUORVANE"
                    textFormat: Text.PlainText
                    color: "#F3C98B"
                    font: AppTypography.headStyle(11, {weight: 700, letterSpacing: 2.2}).font
                }
                Rectangle { width: 28; height: 2; radius: 1; color: "#E8A33D" }
            }
            Row {
                anchors.right: parent.right
                spacing: 10
                MeGlassButton {
                    objectName: "meEditButton"
                    visible: hero.editable
                    icon: "pen"
                    tap: function () { if (hero.edit) hero.edit() }
                }
                MeGlassButton {
                    objectName: "meShareButton"
                    visible: AuthService.displayName.length > 0
                    icon: "share"
                    tap: function () { if (hero.share) hero.share() }
                }
            }
        }

        Row {
            width: parent.width
            spacing: 16
            // The avatar: an 80 by 80 rounded square in a thin amber ring.
            Rectangle {
                id: ring
                objectName: "meAvatar"
                width: 86; height: 86; radius: 24
                gradient: Gradient {
                    GradientStop { position: 0; color: "#F0B35A" }
                    GradientStop { position: 1; color: "#6B3F1A" }
                }
                Rectangle {
                    anchors.centerIn: parent
                    width: 80; height: 80; radius: 21
                    color: AppColors.raised
                    clip: true
                    Text {
                        objectName: "meAvatarInitial"
                        anchors.centerIn: parent
                        visible: picture.status !== Image.Ready
                        text: AuthService.initial
                        textFormat: Text.PlainText
                        color: AppColors.text
                        font: AppTypography.headStyle(32, {weight: 700}).font
                    }
                    Image {
                        id: picture
                        objectName: "meAvatarPicture"
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        readonly property int pixels: 240
                        source: hero.loadable ? CdnImages.source(CdnImages.cdnImage(AuthService.image, pixels), pixels) : ""
                        sourceSize.width: pixels
                        visible: status === Image.Ready
                        // The picture is square: cut it to the frame's rounded
                        // corners (the parent's clip only cuts its box).
                        layer.enabled: visible && GraphicsInfo.api !== GraphicsInfo.Software
                                       && GraphicsInfo.api !== GraphicsInfo.Unknown
                        layer.effect: OpacityMask {
                            maskSource: Rectangle { width: picture.width; height: picture.height; radius: 21 }
                        }
                    }
                }
            }
            Column {
                width: parent.width - ring.width - 16
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                Text {
                    objectName: "meDisplayName"
                    width: parent.width
                    text: AuthService.displayName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: "white"
                    font: AppTypography.headStyle(26, {weight: 700}).font
                }
                Flow {
                    width: parent.width
                    spacing: 10
                    Rectangle {
                        height: 26
                        width: handle.implicitWidth + 20
                        radius: 13
                        color: Qt.rgba(1, 1, 1, 0.1)
                        border.width: 1
                        border.color: Qt.rgba(1, 1, 1, 0.12)
                        Text {
                            id: handle
                            objectName: "meHandle"
                            anchors.centerIn: parent
                            text: AuthService.handle
                            textFormat: Text.PlainText
                            color: "#F5E6D0"
                            font: AppTypography.headStyle(13, {weight: 600}).font
                        }
                    }
                    Row {
                        visible: hero.memberSince.length > 0
                        height: 26
                        spacing: 6
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "calendar"
                            size: 14
                            color: "#D8C3A5"
                        }
                        Text {
                            objectName: "meMemberSince"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Member since " + hero.memberSince
                            textFormat: Text.PlainText
                            color: "#D8C3A5"
                            font: AppTypography.headStyle(13, {weight: 500}).font
                        }
                    }
                }
            }
        }
    }
}
