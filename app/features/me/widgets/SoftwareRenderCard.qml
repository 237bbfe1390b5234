import QtQuick
import Quorvane

// The software-render switch of the player, followed by its own 20-pixel
// gap. The switch shows the preference and moves as soon as it is pressed.
Column {
    id: root
    objectName: "softwareRenderCard"
    spacing: 0

    SoftwareRenderCardState { id: renderModel }
    Component.onCompleted: renderModel.start()

    SettingsCard {
        width: root.width
        title: "Software rendering"
        subtitle: "Fixes a black picture with sound. Draws the video on the processor instead of the graphics card, so leave it off unless you need it."
        icon: "monitor"
        trailing: renderSwitch

        Component {
            id: renderSwitch
            SettingsSwitch {
                objectName: "softwareRenderSwitch"
                value: PlayerRenderPrefs.softwareRender
                changed: function(on) { renderModel.set(on) }
            }
        }
    }
    Item { objectName: "settingsGap"; width: 1; height: 20 }
}
