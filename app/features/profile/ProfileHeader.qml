import QtQuick
import Quorvane

// The profile's header card: the follow button at the top right, the
// avatar (the picture, or the name's initial), "MEMBER PROFILE", the name
// and, once the profile is loaded, the handle and joined chips.
ProfileCardFrame {
    id: header
    objectName: "profileHeader"
    property UserProfileScreenState profile: null
    property real pixelRatio: Screen.devicePixelRatio
    inset: 20

    Item {
        width: parent.width
        height: column.height

        Column {
            id: column
            width: parent.width
            spacing: 10
            topPadding: 18

            // The avatar: a 104-pixel circle in a thin accent ring.
            Rectangle {
                objectName: "profileAvatar"
                anchors.horizontalCenter: parent.horizontalCenter
                width: 112; height: 112; radius: 56
                color: "transparent"
                border.width: 2
                border.color: AppColors.accent
                Rectangle {
                    id: circle
                    anchors.centerIn: parent
                    width: 104; height: 104; radius: 52
                    color: AppColors.placeholder
                    readonly property bool hasPicture: header.profile && header.profile.avatarUrl.length > 0
                    RoundedPicture {
                        id: picture
                        objectName: "profileAvatarPicture"
                        anchors.fill: parent
                        radius: 52
                        visible: circle.hasPicture
                        readonly property int pixels: Math.round(104 * header.pixelRatio)
                        cornerColor: AppColors.surface
                        source: circle.hasPicture ? CdnImages.source(CdnImages.cdnImage(header.profile.avatarUrl, pixels), pixels) : ""
                        decodeWidth: pixels
                    }
                    Text {
                        objectName: "profileInitial"
                        anchors.centerIn: parent
                        visible: !circle.hasPicture || picture.failed
                        text: header.profile ? header.profile.initial : "?"
                        textFormat: Text.PlainText
                        color: AppColors.muted
                        font: AppTypography.headStyle(40, {weight: 700}).font
                    }
                }
            }
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "MEMBER PROFILE"
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(11, {weight: 600, letterSpacing: 1.4}).font
            }
            Text {
                objectName: "profileName"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: header.profile ? header.profile.name : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppColors.text
                font: AppTypography.headStyle(28, {weight: 700}).font
            }
            Flow {
                objectName: "profileChips"
                visible: header.profile && header.profile.hasUser
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(parent.width, implicitChipsWidth)
                readonly property real implicitChipsWidth: handleChip.width + (joinedChip.visible ? joinedChip.width + spacing : 0)
                spacing: 8
                ProfileChip {
                    id: handleChip
                    objectName: "profileHandleChip"
                    strong: true
                    label: header.profile ? header.profile.userHandle : ""
                }
                ProfileChip {
                    id: joinedChip
                    objectName: "profileJoinedChip"
                    visible: header.profile && header.profile.joinedLabel.length > 0
                    label: header.profile ? header.profile.joinedLabel : ""
                    icon: "calendar"
                }
            }
        }

        ProfileFollowButton {
            objectName: "followButton"
            anchors.right: parent.right
            following: header.profile ? header.profile.following : false
            tap: function () { if (header.profile) header.profile.toggleFollow() }
        }
    }
}
