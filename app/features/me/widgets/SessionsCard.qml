import QtQuick
import Quorvane

// The account's signed-in devices, this one first; "All" ends the others,
// a row's cross ends one; Log out signs this client out.
SettingsCard {
    id: card
    objectName: "sessionsCard"
    readonly property SessionsCardState cardState: sessionsModel

    title: "Sessions"
    trailing: sessionsModel.rows.length >= 2 ? allButton : null

    SessionsCardState { id: sessionsModel }
    Component.onCompleted: sessionsModel.start()

    Component {
        id: allButton
        SettingsButton {
            objectName: "revokeAll"
            label: "All"
            icon: "close"
            kind: SettingsButtonKind.Danger
            action: function() { sessionsModel.revokeOthers() }
        }
    }

    Column {
        width: parent.width
        spacing: 0

        SettingsRetryNotice {
            objectName: "sessionsFailed"
            visible: sessionsModel.loadFailed
            message: "Couldn't load your sessions."
            retry: function() { sessionsModel.retry() }
        }
        SettingsRetryNotice {
            objectName: "sessionsNotReloaded"
            visible: !sessionsModel.loadFailed && sessionsModel.othersRevokedNotReloaded
            message: "Your other devices were signed out. This list couldn't be reloaded to show what's left."
            retry: function() { sessionsModel.retry() }
        }
        SettingsLoading {
            objectName: "sessionsLoading"
            visible: !sessionsModel.loadFailed && !sessionsModel.othersRevokedNotReloaded && !sessionsModel.loaded
        }
        Text {
            objectName: "sessionsEmpty"
            visible: !sessionsModel.loadFailed && !sessionsModel.othersRevokedNotReloaded && sessionsModel.loaded && sessionsModel.rows.length === 0
            text: "No active sessions found"
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(13).font
        }
        Column {
            objectName: "sessionRows"
            visible: !sessionsModel.loadFailed && !sessionsModel.othersRevokedNotReloaded && sessionsModel.loaded
            width: parent.width
            Repeater {
                model: sessionsModel.rows
                delegate: Column {
                    width: parent ? parent.width : 0
                    Rectangle { visible: index > 0; width: parent.width; height: 1; color: AppColors.outline }
                    SessionRow {
                        objectName: "sessionRow"
                        width: parent.width
                        session: modelData
                        terminate: modelData.current ? null : function() { sessionsModel.revoke(index) }
                    }
                }
            }
        }

        Item { width: 1; height: 18 }
        Rectangle { width: parent.width; height: 1; color: AppColors.outline }
        Item { width: 1; height: 18 }
        SettingsButton {
            objectName: "logOut"
            label: "Log out"
            icon: "log-out"
            kind: SettingsButtonKind.Danger
            expand: true
            busy: sessionsModel.loggingOut
            action: function() { sessionsModel.logOut() }
        }
    }
}
