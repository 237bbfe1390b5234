import QtQuick
import Quorvane

// The first card of the Settings tab: a way to reach support.
SettingsCard {
    objectName: "supportCard"
    title: "Contact support"
    subtitle: "Message us and we answer."
    icon: "headset"
    iconColor: AppColors.text

    SettingsButton {
        objectName: "messageSupport"
        label: "Message support"
        icon: "headset"
        kind: SettingsButtonKind.Plain
        expand: true
        action: function() { SupportLink.open() }
    }
}
