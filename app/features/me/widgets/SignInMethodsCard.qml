import QtQuick
import Quorvane

// How the user gets in: Google (with Unlink when a password exists too) and
// the password (with "Create password" when none is set).
SettingsCard {
    id: card
    objectName: "signInMethodsCard"
    property MeSettingsTabState tabState: null
    readonly property SignInMethodsCardState cardState: methodsModel

    title: "Sign-in methods"

    SignInMethodsCardState { id: methodsModel; tab: card.tabState }

    Column {
        width: parent.width
        spacing: 0

        Text {
            objectName: "methodsFailedLine"
            visible: card.tabState && card.tabState.methodsFailed
            text: "Could not load your sign-in methods."
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(13).font
        }
        SettingsLoading {
            objectName: "methodsLoading"
            visible: card.tabState && !card.tabState.methodsFailed && !card.tabState.methodsKnown
        }
        Column {
            objectName: "methodRows"
            visible: card.tabState && !card.tabState.methodsFailed && card.tabState.methodsKnown
            width: parent.width
            spacing: 0

            MethodRow {
                objectName: "googleRow"
                mark: Component { GoogleMark { width: 18; height: 18 } }
                title: "Google"
                subtitle: card.tabState && card.tabState.hasGoogle ? card.tabState.googleLabel : "Not connected"
                SettingsButton {
                    objectName: "unlinkGoogle"
                    visible: card.tabState && card.tabState.hasGoogle && card.tabState.hasPassword
                    label: "Unlink"
                    kind: SettingsButtonKind.Danger
                    busy: methodsModel.busy
                    action: function() { methodsModel.unlinkGoogle() }
                }
            }
            Item {
                visible: googleOnlyNote.visible
                width: 1
                height: 14
            }
            SettingsNote {
                id: googleOnlyNote
                objectName: "googleOnlyNote"
                visible: card.tabState && card.tabState.hasGoogle && !card.tabState.hasPassword
                text: "Google is your only way in. Create a password first if you ever want to unlink it."
            }
            Item { width: 1; height: 16 }
            MethodRow {
                objectName: "passwordRow"
                mark: Component { AppIcon { icon: "lock"; size: 20; color: AppColors.text } }
                title: "Password"
                subtitle: card.tabState && card.tabState.hasPassword
                          ? "Set — change it at " + card.tabState.siteHost
                          : "Not set — you sign in with Google"
                SettingsButton {
                    objectName: "createPassword"
                    visible: card.tabState && !card.tabState.hasPassword
                    label: "Create password"
                    kind: SettingsButtonKind.Plain
                    busy: methodsModel.busy
                    action: function() { methodsModel.startPasswordSetup() }
                }
            }
        }
    }

    PasswordDialog { cardState: methodsModel }
}
