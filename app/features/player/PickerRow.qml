import QtQuick
import Quorvane

// One selectable choice of a player panel: the label on the left and, at the
// right end, `trailing` when given, else a dot while selected. A tap runs
// `tapAction` only while enabled.
Item {
    id: root

    property string label
    property bool selected: false
    property var tapAction: null
    property Component trailing: null
    // `enabled` (the item's own): a disabled row shows its label muted and
    // takes no taps.

    width: parent ? parent.width : 180
    implicitHeight: card.height + 8
    height: implicitHeight

    Tactile {
        id: press
        width: parent.width
        height: card.height
        pressedScale: 0.99
        tap: function() { if (root.enabled && root.tapAction) root.tapAction() }

        Rectangle {
            id: card
            objectName: "pickerRowCard"
            width: press.width
            height: labelText.implicitHeight + 26
            radius: 14
            color: root.selected ? Qt.rgba(1, 1, 1, 0.13) : Qt.rgba(1, 1, 1, 0.035)
            border.width: root.selected ? 1 : 0
            border.color: Qt.rgba(1, 1, 1, 0.25)

            Text {
                id: labelText
                objectName: "pickerRowLabel"
                anchors.left: parent.left
                anchors.leftMargin: 14
                anchors.right: end.left
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                text: root.label
                textFormat: Text.PlainText
                color: root.enabled ? AppColors.text : AppColors.muted
                font: AppTypography.headStyle(14.5, {weight: Font.DemiBold, letterSpacing: 0}).font
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            Item {
                id: end
                anchors.right: parent.right
                anchors.rightMargin: 14
                anchors.verticalCenter: parent.verticalCenter
                width: trailingLoader.item ? trailingLoader.item.implicitWidth : (root.selected ? 8 : 0)
                height: Math.max(8, trailingLoader.item ? trailingLoader.item.implicitHeight : 8)

                Loader {
                    id: trailingLoader
                    anchors.centerIn: parent
                    sourceComponent: root.trailing
                }
                Rectangle {
                    objectName: "pickerRowDot"
                    visible: !root.trailing && root.selected
                    anchors.centerIn: parent
                    width: 8
                    height: 8
                    radius: 4
                    color: AppColors.accent
                }
            }
        }
    }
}
