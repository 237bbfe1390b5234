import QtQuick
import Quorvane

// Wipes the watchlist, the watched marks or the likes after a confirmation.
// While one is cleared every "Clear" is inert and that row's spins.
SettingsCard {
    id: card
    objectName: "clearHistoryCard"
    readonly property ClearHistoryCardState cardState: clearModel

    title: "Clear history"
    icon: "clock"

    ClearHistoryCardState { id: clearModel }

    Column {
        width: parent.width
        Repeater {
            model: [{kind: "watchlist", label: "Watchlist"},
                    {kind: "watched", label: "Watched"},
                    {kind: "liked", label: "Liked"}]
            delegate: Column {
                width: parent ? parent.width : 0
                Rectangle { visible: index > 0; width: parent.width; height: 1; color: AppColors.outline }
                Item {
                    width: parent.width
                    height: 52
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - clearButton.width - 12
                        text: modelData.label
                        textFormat: Text.PlainText
                        color: AppColors.text
                        font: AppTypography.proseStyle(AppColors.text, 15, {weight: 500}).font
                        elide: Text.ElideRight
                    }
                    SettingsButton {
                        id: clearButton
                        objectName: "clear_" + modelData.kind
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        label: "Clear"
                        kind: SettingsButtonKind.Danger
                        busy: clearModel.clearing === modelData.kind
                        action: clearModel.clearing === "" ? function() { clearModel.clear(modelData.kind) } : null
                    }
                }
            }
        }
    }
}
