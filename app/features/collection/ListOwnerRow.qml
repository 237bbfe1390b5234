import QtQuick
import Quorvane

// Under a public list's card: the owner (opens the profile), the saves, the
// vote pill and a bookmark glyph. It changes nothing itself: `vote` gets the
// vote the user asks for, `openOwner` the tap on the owner.
Item {
    id: root
    objectName: "listOwnerRow"

    property var item: ({})
    property var vote: null
    property var openOwner: null
    property real pixelRatio: Screen.devicePixelRatio
    readonly property int myVote: item.myVote || 0

    height: 44

    Tactile {
        id: owner
        objectName: "listOwner"
        anchors.verticalCenter: parent.verticalCenter
        width: ownerRow.implicitWidth
        height: 32
        pressedScale: 0.96
        tap: function () { if (root.openOwner) root.openOwner() }
        Accessible.role: Accessible.Button
        Accessible.name: root.item.displayName || ""
        Row {
            id: ownerRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            Rectangle {
                objectName: "ownerAvatar"
                width: 24; height: 24; radius: 12
                color: AppColors.placeholder
                border.width: 1
                border.color: Qt.rgba(AppColors.outline.r, AppColors.outline.g, AppColors.outline.b, 0.6)
                clip: true
                Text {
                    anchors.centerIn: parent
                    visible: (root.item.ownerImage || "").length === 0
                    text: root.item.ownerInitial || ""
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(11, {weight: 700}).font
                }
                RoundedPicture {
                    anchors.fill: parent
                    radius: 12
                    visible: (root.item.ownerImage || "").length > 0
                    readonly property int pixels: Math.round(24 * root.pixelRatio)
                    cornerColor: AppColors.placeholder
                    source: visible ? CdnImages.source(CdnImages.cdnImage(root.item.ownerImage, pixels), pixels) : ""
                    decodeWidth: pixels
                }
            }
            Text {
                objectName: "ownerName"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, 160)
                text: root.item.displayName || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppColors.text
                font: AppTypography.bodyStyle(13, {weight: 600}).font
            }
        }
    }
    Text {
        objectName: "listSaves"
        anchors.left: owner.right
        anchors.leftMargin: 6
        anchors.verticalCenter: parent.verticalCenter
        text: root.item.savesText || ""
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.bodyStyle(12).font
    }

    Row {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 8
        Rectangle {
            objectName: "votePill"
            width: voteRow.implicitWidth + 8
            height: 32
            radius: 16
            color: "transparent"
            border.width: 1
            border.color: AppColors.outline
            Row {
                id: voteRow
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                Tactile {
                    objectName: "voteUp"
                    width: 28; height: 28
                    pressedScale: 0.88
                    tap: function () { if (root.vote) root.vote(CollectionFormat.upVoteFrom(root.myVote)) }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Vote up"
                    AppIcon {
                        anchors.centerIn: parent
                        icon: [["path", {d: "M12 19V5M5 12l7-7 7 7", stroke: "currentColor", strokeLinecap: "round", strokeLinejoin: "round"}]]
                        size: 15
                        strokeWidth: root.myVote === 1 ? 2.6 : 1.8
                        color: root.myVote === 1 ? AppColors.accent : AppColors.muted
                    }
                }
                Text {
                    objectName: "voteScore"
                    anchors.verticalCenter: parent.verticalCenter
                    text: String(root.item.score || 0)
                    textFormat: Text.PlainText
                    color: root.myVote === 1 ? AppColors.accent
                          : root.myVote === -1 ? AppColors.danger
                          : Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.8)
                    font: AppTypography.bodyStyle(13, {weight: 700}).font
                }
                Tactile {
                    objectName: "voteDown"
                    width: 28; height: 28
                    pressedScale: 0.88
                    tap: function () { if (root.vote) root.vote(CollectionFormat.downVoteFrom(root.myVote)) }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Vote down"
                    AppIcon {
                        anchors.centerIn: parent
                        icon: [["path", {d: "M12 5v14M19 12l-7 7-7-7", stroke: "currentColor", strokeLinecap: "round", strokeLinejoin: "round"}]]
                        size: 15
                        strokeWidth: root.myVote === -1 ? 2.6 : 1.8
                        color: root.myVote === -1 ? AppColors.danger : AppColors.muted
                    }
                }
            }
        }
        Rectangle {
            width: 32; height: 32; radius: 16
            color: "transparent"
            border.width: 1
            border.color: AppColors.outline
            AppIcon { anchors.centerIn: parent; icon: "bookmark"; size: 14; strokeWidth: 1.8; color: AppColors.muted }
        }
    }
}
