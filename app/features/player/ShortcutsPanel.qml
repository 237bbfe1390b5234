import QtQuick
import Quorvane

// "Keyboard shortcuts": the player's keys by group, keys in a column of 148
// pixels and the action beside them.
PanelCard {
    id: root

    signal done()

    objectName: "shortcutsPanel"
    title: "Keyboard shortcuts"
    implicitWidth: 440
    implicitHeight: 59 + list.implicitHeight
    onCloseClicked: root.done()

    PanelList {
        id: list
        leftInset: 16
        topInset: 0
        rightInset: 16
        bottomInset: 18
        Repeater {
            model: ControlsTexts.shortcutHelp()
            Column {
                id: group
                required property var modelData
                width: parent.width

                Item { width: 1; height: 12 }
                Text {
                    objectName: "shortcutGroup"
                    text: group.modelData.title.toUpperCase()
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(11, {weight: Font.Bold, letterSpacing: 0.8}).font
                }
                Item { width: 1; height: 6 }
                Repeater {
                    model: group.modelData.rows
                    Item {
                        id: line
                        required property var modelData
                        width: group.width
                        height: Math.max(keysText.implicitHeight, actionText.implicitHeight) + 10

                        Text {
                            id: keysText
                            objectName: "shortcutKeys"
                            y: 5
                            // A long chord wraps inside its column, clear of the action.
                            width: 140
                            text: line.modelData.keys
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: AppColors.text
                            font: AppTypography.bodyStyle(13, {weight: Font.DemiBold}).font
                        }
                        Text {
                            id: actionText
                            objectName: "shortcutAction"
                            x: 148
                            y: 5
                            width: line.width - 148
                            text: line.modelData.action
                            textFormat: Text.PlainText
                            color: AppColors.muted
                            wrapMode: Text.Wrap
                            font: AppTypography.bodyStyle(13).font
                        }
                    }
                }
            }
        }
    }
}
