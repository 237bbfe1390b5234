import QtQuick
import QtQuick.Controls
import Quorvane

// The update card in a modal bottom sheet (opened from the settings after a
// manual check finds a newer build).
Popup {
    id: sheet

    property var entry

    modal: true
    dim: true
    width: parent ? parent.width : 480
    height: Math.min(parent ? parent.height : 640, body.implicitHeight + 48)
    x: 0
    y: parent ? parent.height - height : 0
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    background: Item {
        Rectangle {
            objectName: "updateSheetSurface"
            anchors.fill: parent
            anchors.bottomMargin: -24
            radius: 24
            color: AppColors.raised
            border.width: 1
            border.color: AppColors.outline
        }
    }

    contentItem: Item {
        Rectangle {
            objectName: "updateSheetHandle"
            width: 38
            height: 4
            radius: 2
            color: AppColors.outline
            anchors.horizontalCenter: parent.horizontalCenter
            y: 10
        }
        Flickable {
            anchors.fill: parent
            anchors.topMargin: 26
            anchors.leftMargin: 20
            anchors.rightMargin: 20
            contentHeight: body.implicitHeight
            clip: true

            UpdateCard {
                id: body
                objectName: "updateSheetCard"
                width: parent.width
                entry: sheet.entry
                framed: false
                onDone: sheet.close()
            }
        }
    }
}
