import QtQuick
import Quorvane

// The Me tab. Signed in, it shows the account half of the Settings tab in a
// scrolling column (the library and stats tabs come with the Me screen);
// signed out, the tab shows its name.
Item {
    id: screen
    objectName: "meScreen"

    PlaceholderPage {
        anchors.fill: parent
        visible: !AuthService.signedIn
        name: "Me"
    }

    Flickable {
        id: scroller
        objectName: "meSettingsScroller"
        anchors.fill: parent
        visible: AuthService.signedIn
        contentHeight: settingsLoader.height + 64
        boundsBehavior: Flickable.StopAtBounds
        clip: true

        Loader {
            id: settingsLoader
            x: Math.max(24, (scroller.width - 720) / 2)
            y: 32
            width: Math.min(720, scroller.width - 48)
            active: AuthService.signedIn
            sourceComponent: MeSettingsTab { }
        }
    }
}
