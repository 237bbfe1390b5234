import QtQuick
import Quorvane

// Draws the dialog of AppDialogs over everything in the window: a dimmed
// backdrop (a tap on it closes a dismissible dialog) and a card with the
// title, the text and a row of text buttons. The root view places one host.
Item {
    id: host

    property var dialogs: AppDialogs

    anchors.fill: parent
    z: 1100
    visible: host.dialogs.active || scrim.opacity > 0

    Rectangle {
        id: scrim
        objectName: "dialogScrim"
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, host.dialogs.barrierOpacity)
        opacity: host.dialogs.active ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }

        MouseArea {
            anchors.fill: parent
            enabled: host.dialogs.active
            onClicked: host.dialogs.dismiss()
        }
    }

    // Escape closes a dismissible dialog without an answer, whatever holds
    // the keyboard. While a dialog shows this is the window's only Escape
    // shortcut (the root view's own stands down), so the key never reaches
    // the page behind it.
    Shortcut {
        sequence: "Escape"
        context: Qt.ApplicationShortcut
        enabled: host.dialogs.active
        onActivated: host.dialogs.dismiss()
    }

    Rectangle {
        id: card
        objectName: "appDialog"
        anchors.centerIn: parent
        width: Math.min(420, host.width - 48)
        height: column.implicitHeight + 44
        radius: 20
        color: AppColors.raised
        border.width: 1
        border.color: AppColors.alpha(AppColors.outline, 0.7)
        opacity: scrim.opacity
        scale: 0.96 + 0.04 * scrim.opacity
        visible: opacity > 0

        // Keeps taps inside the card from reaching the backdrop.
        MouseArea { anchors.fill: parent }

        focus: host.dialogs.active

        Column {
            id: column
            x: 24
            y: 22
            width: parent.width - 48
            spacing: 12

            Text {
                objectName: "dialogTitle"
                width: parent.width
                text: host.dialogs.title
                textFormat: Text.PlainText
                color: AppColors.text
                font: AppTypography.headStyle(18).font
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "dialogText"
                width: parent.width
                text: host.dialogs.text
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.proseStyle(AppColors.muted, 14).font
                lineHeightMode: Text.ProportionalHeight
                lineHeight: 1.35
                wrapMode: Text.Wrap
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                topPadding: 6

                Repeater {
                    model: host.dialogs.buttons
                    delegate: Tactile {
                        id: choice
                        readonly property bool danger: index === host.dialogs.dangerButton
                        readonly property bool filled: danger && host.dialogs.dangerFilled
                        objectName: "dialogButton" + index
                        implicitWidth: label.implicitWidth + 28
                        implicitHeight: 38
                        tap: function() { host.dialogs.choose(index) }

                        Accessible.role: Accessible.Button
                        Accessible.name: modelData

                        Rectangle {
                            objectName: "dialogButtonFill"
                            visible: choice.filled
                            width: choice.width
                            height: choice.height
                            radius: height / 2
                            color: AppColors.danger
                        }
                        Text {
                            id: label
                            objectName: "dialogButtonLabel"
                            anchors.centerIn: parent
                            text: modelData
                            textFormat: Text.PlainText
                            color: choice.filled ? AppColors.text : choice.danger ? AppColors.danger : AppColors.accent
                            font: AppTypography.headStyle(14).font
                        }
                    }
                }
            }
        }
    }
}
