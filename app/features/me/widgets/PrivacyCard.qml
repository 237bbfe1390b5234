import QtQuick
import Quorvane

// Who sees four parts of the account. A choice shows at once and is saved on
// its own; the row being saved ignores presses, the others stay usable.
SettingsCard {
    id: card
    objectName: "privacyCard"
    readonly property PrivacyCardState cardState: privacyModel

    title: "What can others see"
    icon: "lock"
    iconColor: AppColors.accent

    PrivacyCardState { id: privacyModel }

    Column {
        width: parent.width
        Repeater {
            // A fixed list, so that a save elsewhere never rebuilds a row
            // whose menu is open.
            model: privacyModel.keys
            delegate: Column {
                readonly property var row: privacyModel.rows[index]
                width: parent ? parent.width : 0
                Rectangle { visible: index > 0; width: parent.width; height: 1; color: AppColors.outline }
                Item {
                    objectName: "privacyRow"
                    width: parent.width
                    height: 52
                    Text {
                        objectName: "privacyLabel"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - select.width - 12
                        text: modelData.label
                        textFormat: Text.PlainText
                        color: AppColors.text
                        font: AppTypography.proseStyle(AppColors.text, 15, {weight: 500}).font
                        elide: Text.ElideRight
                    }
                    SettingsSelectPill {
                        id: select
                        objectName: "privacySelect_" + modelData.key
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        value: row.value
                        options: privacyModel.audiences
                        busy: row.busy
                        changed: function(value) { privacyModel.set(modelData.key, value) }
                    }
                }
            }
        }
    }
}
