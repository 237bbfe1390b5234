import QtQuick
import Quorvane

// The account card: the address with its verified mark, the member-since
// line, "Change email" and, once the methods are known (or failed), the
// sign-in providers.
SettingsCard {
    id: card
    objectName: "accountCard"
    property MeSettingsTabState tabState: null

    Column {
        width: parent.width
        spacing: 12

        Row {
            width: parent.width
            spacing: 10
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: "envelope"
                size: 18
                color: AppColors.muted
            }
            Text {
                objectName: "accountEmail"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, parent.width - 28 - 10 - pill.width - 10)
                text: card.tabState ? card.tabState.email : ""
                textFormat: Text.PlainText
                color: AppColors.text
                font: AppTypography.headStyle(15, {weight: 700}).font
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Rectangle {
                id: pill
                objectName: "verifiedPill"
                readonly property bool verified: card.tabState ? card.tabState.emailVerified : false
                readonly property color tone: verified ? "#34D399" : AppColors.accent
                anchors.verticalCenter: parent.verticalCenter
                width: pillRow.implicitWidth + 16
                height: 22
                radius: height / 2
                color: AppColors.alpha(tone, 0.14)
                Row {
                    id: pillRow
                    anchors.centerIn: parent
                    spacing: 4
                    AppIcon {
                        objectName: "verifiedMark"
                        visible: pill.verified
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "badge-check"
                        size: 13
                        color: pill.tone
                    }
                    Text {
                        objectName: "verifiedLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        text: pill.verified ? "Verified" : "Unverified"
                        textFormat: Text.PlainText
                        color: pill.tone
                        font: AppTypography.headStyle(11, {weight: 600, letterSpacing: 0}).font
                    }
                }
            }
        }

        Row {
            objectName: "memberSinceRow"
            visible: card.tabState && card.tabState.memberSince.length > 0
            spacing: 10
            AppIcon { anchors.verticalCenter: parent.verticalCenter; icon: "calendar"; size: 18; color: AppColors.muted }
            Text {
                objectName: "memberSince"
                anchors.verticalCenter: parent.verticalCenter
                text: card.tabState ? card.tabState.memberSince : ""
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(13).font
            }
        }

        SettingsButton {
            objectName: "changeEmail"
            label: "Change email"
            kind: SettingsButtonKind.Plain
            action: function() { card.tabState.openEmailChange(card) }
        }

        Column {
            objectName: "accountMethods"
            visible: card.tabState && (card.tabState.methodsKnown || card.tabState.methodsFailed)
            width: parent.width
            spacing: 12
            Rectangle { width: parent.width; height: 1; color: AppColors.outline }
            Text {
                objectName: "accountMethodsFailed"
                visible: card.tabState && card.tabState.methodsFailed
                text: "Could not load your sign-in methods."
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(13).font
            }
            Flow {
                objectName: "providerChips"
                visible: card.tabState && !card.tabState.methodsFailed
                width: parent.width
                spacing: 8
                ProviderChip {
                    objectName: "googleChip"
                    visible: card.tabState && card.tabState.hasGoogle
                    mark: Component { GoogleMark { width: 16; height: 16 } }
                    label: "Google · " + (card.tabState ? card.tabState.googleLabel : "")
                }
                ProviderChip {
                    objectName: "passwordChip"
                    visible: card.tabState && card.tabState.hasPassword
                    mark: Component { AppIcon { icon: "lock"; size: 16; color: AppColors.text } }
                    label: "Password"
                }
            }
        }
    }
}
