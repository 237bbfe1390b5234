import QtQuick
import QtQuick.Controls
import Quorvane

// The composer's attach menu: share a title, watch together, a poll. Each
// entry answers its result ("share", "watch", "poll"); dismissed, nothing.
ContentBottomSheet {
    id: sheet
    objectName: "attachMenuPopup"
    // [{result, title, detail}], from the opener.
    property var entries: []
    barrierOpacity: 0.6

    readonly property var icons: ({share: "card", watch: "popcorn", poll: "bar-chart"})

    Column {
        objectName: "attachMenu"
        width: parent.width
        bottomPadding: 14

        Repeater {
            model: sheet.entries
            delegate: Tactile {
                objectName: "attach_" + modelData.result
                width: parent.width
                height: 64
                pressedScale: 0.98
                tap: function () { sheet.answer = modelData.result; sheet.close() }

                Accessible.role: Accessible.Button
                Accessible.name: modelData.title

                Rectangle {
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 40
                    height: 40
                    radius: 12
                    color: AppColors.alpha(AppColors.accent, 0.14)
                    AppIcon {
                        anchors.centerIn: parent
                        icon: sheet.icons[modelData.result]
                        size: 20
                        strokeWidth: 1.7
                        color: AppColors.accent
                    }
                }
                Column {
                    x: 76
                    width: parent.width - 96
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 3
                    Text {
                        width: parent.width
                        text: modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppColors.text
                        font: AppTypography.bodyStyle(15, {weight: 600}).font
                    }
                    Text {
                        width: parent.width
                        text: modelData.detail
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(13).font
                    }
                }
            }
        }
    }
}
