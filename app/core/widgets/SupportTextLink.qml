import QtQuick
import Quorvane

// "Contact support": opens the support contact.
Tactile {
    id: root

    implicitWidth: row.implicitWidth
    implicitHeight: 44
    pressedScale: 0.97
    tap: function() { SupportLink.open() }

    Accessible.role: Accessible.Button
    Accessible.name: "Contact support"
    Accessible.onPressAction: SupportLink.open()

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 6

        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: "headset"
            size: 16
            strokeWidth: 1.8
            color: AppColors.muted
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: "Contact support"
            color: AppColors.muted
            font: AppTypography.bodyStyle(13.5, { weight: 500 }).font
        }
    }
}
