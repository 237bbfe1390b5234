import QtQuick
import Quorvane

// The Me tab signed out: a person in a circle, "Your Quorvane", a line on
// what signing in gives, the "Sign in" pill and the support link.
Item {
    id: view
    objectName: "signedOutMe"

    property var signIn: null

    Column {
        anchors.centerIn: parent
        width: Math.min(360, view.width - 48)
        spacing: 14

        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 72; height: 72; radius: 36
            color: AppColors.surface
            border.width: 1
            border.color: AppColors.outline
            AppIcon {
                anchors.centerIn: parent
                icon: "person"
                size: 30
                color: AppColors.muted
            }
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Your Quorvane"
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.headStyle(22, {weight: 700}).font
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Sign in for your watchlist, your lists and your stats."
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.headStyle(14, {weight: 500}).font
        }
        Item { width: 1; height: 4 }
        Tactile {
            objectName: "meSignInButton"
            anchors.horizontalCenter: parent.horizontalCenter
            width: label.implicitWidth + 56
            height: 44
            tap: function () { if (view.signIn) view.signIn() }
            Accessible.role: Accessible.Button
            Accessible.name: "Sign in"
            Rectangle {
                anchors.fill: parent
                radius: 22
                color: AppColors.accent
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: "Sign in"
                    textFormat: Text.PlainText
                    color: "white"
                    font: AppTypography.headStyle(15, {weight: 700}).font
                }
            }
        }
        Item { width: 1; height: 6 }
        SupportTextLink { anchors.horizontalCenter: parent.horizontalCenter }
    }
}
