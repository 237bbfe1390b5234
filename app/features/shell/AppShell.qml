import QtQuick
import QtQuick.Controls
import Quorvane

// The application shell, the root view's home: the four tabs and the chrome
// that switches between them. From 900 pixels of window width the desktop
// sidebar sits on the left beside a navigator for library and pushed pages;
// narrower, the tabs fill the window under a floating dock. Behaviour lives
// in AppShellState.
Rectangle {
    id: shell
    objectName: "appShell"
    color: AppColors.background

    readonly property AppShellState shellState: st

    AppShellState {
        id: st
        view: shell
        rootNavigator: shell.StackView.view
        windowWidth: shell.width
        layoutHeld: MacWindow.playerOpen
    }

    Loader {
        id: layout
        objectName: "shellLayout"
        anchors.fill: parent
        sourceComponent: st.wide ? wideLayout : compactLayout
    }

    Component {
        id: wideLayout
        Item {
            objectName: "wideLayout"
            DesktopSidebar {
                id: sidebar
                height: parent.height
                shellState: st
            }
            StackView {
                id: nested
                objectName: "shellNavigator"
                x: sidebar.width
                width: parent.width - sidebar.width
                height: parent.height
                clip: true
                initialItem: Component {
                    TabStack {
                        shellState: st
                        capped: true
                    }
                }
                Component.onCompleted: st.nestedNavigator = nested

            }
        }
    }

    Component {
        id: compactLayout
        Item {
            objectName: "compactLayout"
            TabStack {
                anchors.fill: parent
                shellState: st
                capped: false
            }
            AppDock {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                shellState: st
            }
        }
    }
}
