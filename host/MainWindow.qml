import QtQuick
import QtQuick.Controls

// The host's main window: the menu bar, and below it the area App fills.
ApplicationWindow {
    id: window

    signal helpRequested(string page)

    visible: false

    menuBar: MenuBar {
        Menu {
            title: qsTr("&Help")
            Action {
                text: qsTr("Quorvane Help")
                onTriggered: window.helpRequested("help")
            }
            Action {
                text: qsTr("Privacy Policy")
                onTriggered: window.helpRequested("privacy")
            }
            Action {
                text: qsTr("Terms of Service")
                onTriggered: window.helpRequested("terms")
            }
        }
    }
}
