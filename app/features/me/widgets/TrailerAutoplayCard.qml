import QtQuick
import Quorvane

// Whether a title page plays its muted trailer: a field of the account. The
// switch moves at once and back when the save fails; inert while it saves.
SettingsCard {
    id: card
    objectName: "trailerAutoplayCard"
    readonly property TrailerAutoplayCardState cardState: trailerModel

    title: "Trailer Autoplay"
    subtitle: "Automatically play the trailer when you open a title."
    icon: "play"
    trailing: trailerSwitch

    TrailerAutoplayCardState { id: trailerModel }

    Component {
        id: trailerSwitch
        SettingsSwitch {
            objectName: "trailerAutoplaySwitch"
            value: trailerModel.on
            busy: trailerModel.busy
            changed: function(on) { trailerModel.toggle(on) }
        }
    }
}
