import QtQuick
import Quorvane

// The client's name, platform and version, and "Check for updates", which
// opens the update sheet when the feed offers a newer build.
SettingsCard {
    id: card
    objectName: "appCard"
    readonly property AppCardState cardState: appModel

    title: "App"
    subtitle: appModel.subtitle
    icon: "monitor"

    AppCardState { id: appModel }

    Item {
        id: body
        readonly property bool wraps: versionColumn.implicitWidth + 16 + checkButton.width > width
        width: parent.width
        height: wraps ? versionColumn.implicitHeight + 12 + checkButton.height
                      : Math.max(versionColumn.implicitHeight, checkButton.height)

        Column {
            id: versionColumn
            anchors.verticalCenter: body.wraps ? undefined : parent.verticalCenter
            spacing: 2
            Text {
                text: "Version"
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(12).font
            }
            Text {
                objectName: "appVersion"
                text: appModel.version
                textFormat: Text.PlainText
                color: AppColors.text
                font: AppTypography.headStyle(15, {weight: 600}).font
            }
        }
        SettingsButton {
            id: checkButton
            objectName: "checkForUpdates"
            x: body.wraps ? 0 : body.width - width
            y: body.wraps ? versionColumn.implicitHeight + 12 : (body.height - height) / 2
            label: "Check for updates"
            kind: SettingsButtonKind.Plain
            busy: appModel.checking
            action: function() { appModel.check(card) }
        }
    }
}
