import QtQuick
import Quorvane

// The Settings tab: support, account, sign-in methods, Telegram, trailer,
// subtitles, software rendering, download location and network, privacy, the
// library import, clear history, sessions and the app, each followed by a
// 20-pixel gap except where noted (the gaps around a hidden Telegram card
// stay). A plain column; the Me screen scrolls it.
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
    TrailerAutoplayCard { width: tab.width }
    Item { objectName: "settingsGap"; width: 1; height: 20 }
    SubtitlesCard { width: tab.width }
    Item { objectName: "settingsGap"; width: 1; height: 20 }
    // Carries its own gap below it.
    SoftwareRenderCard { width: tab.width }
    DownloadLocationCard { width: tab.width }
    Item { objectName: "settingsGap"; width: 1; height: 20 }
    // Draws nothing; no gap follows it.
    DownloadNetworkCard {}
    PrivacyCard { width: tab.width }
    Item { objectName: "settingsGap"; width: 1; height: 20 }
    // The library import section stands here, with its own gap.
    ImportSection { width: tab.width }
    ClearHistoryCard { width: tab.width }
    Item { objectName: "settingsGap"; width: 1; height: 20 }
    SessionsCard { width: tab.width }
    Item { objectName: "settingsGap"; width: 1; height: 20 }
    AppCard { width: tab.width }
}
