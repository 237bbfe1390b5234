import QtQuick
import Quorvane

// The account half of the Settings tab: support, account, sign-in methods,
// Telegram and sessions, each followed by a 20-pixel gap (the gaps around a
// hidden Telegram card stay). A plain column; the Me screen scrolls it.
Column {
    id: tab
    objectName: "meSettingsTab"

    property alias tabState: tabModel

    width: parent ? parent.width : 600
    spacing: 0

    MeSettingsTabState { id: tabModel }
    Component.onCompleted: tabModel.loadMethods()

    SupportCard { width: tab.width }
    Item { objectName: "settingsGap"; width: 1; height: 20 }
    AccountCard { width: tab.width; tabState: tabModel }
    Item { objectName: "settingsGap"; width: 1; height: 20 }
    SignInMethodsCard { width: tab.width; tabState: tabModel }
    Item { objectName: "settingsGap"; width: 1; height: 20 }
    TelegramCard { width: tab.width }
    Item { objectName: "settingsGap"; width: 1; height: 20 }
    SessionsCard { width: tab.width }
}
