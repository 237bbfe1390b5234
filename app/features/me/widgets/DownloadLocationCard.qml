import QtQuick
import QtQuick.Controls
import Quorvane

// Where downloads go: the folder's tail as the subtitle, a pill with its
// short name that opens the folder menu at the card, and the full path in a
// tooltip while the pointer rests anywhere on the card.
Item {
    id: root
    objectName: "downloadLocationCard"
    readonly property DownloadLocationCardState cardState: locationModel

    implicitHeight: card.implicitHeight
    height: implicitHeight

    DownloadLocationCardState { id: locationModel }
    Component.onCompleted: locationModel.start()

    SettingsCard {
        id: card
        width: root.width
        title: "Download location"
        subtitle: locationModel.tailPath
        subtitleMaxLines: 1
        icon: "folder"

        Item {
            width: parent.width
            height: folderPill.height

            SettingsSelectPill {
                id: folderPill
                objectName: "downloadLocationPill"
                value: locationModel.current
                options: locationModel.menu
                busy: locationModel.busy
                maxWidth: 280
                anchorItem: card
                changed: function(value) { locationModel.apply(value) }
            }
        }
    }

    HoverHandler { id: hover }

    ToolTip {
        id: tip
        objectName: "downloadLocationTip"
        visible: hover.hovered
        delay: 400
        contentItem: Text {
            objectName: "downloadLocationTipText"
            text: locationModel.fullPath
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.bodyStyle(12).font
        }
        background: Rectangle {
            radius: 8
            color: AppColors.raised
            border.width: 1
            border.color: AppColors.outline
        }
    }
}
