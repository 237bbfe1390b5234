import QtQuick
import QtQuick.Controls
import Quorvane

// The root view: the root navigator, the snack-bar and dialog hosts, the layout flag every
// screen reads (DesktopShell.wide) and the window-wide Escape and Ctrl+F keys.
Rectangle {
    id: root
    objectName: "quorvaneApp"

    readonly property string title: "Quorvane"
    // What the navigator shows first: the application shell.
    property Component home: Component { AppShell {} }

    color: AppColors.background

    onWidthChanged: DesktopShell.setWindowWidth(width)
    Component.onCompleted: DesktopShell.setWindowWidth(width)

    StackView {
        id: navigator
        objectName: "appNavigator"
        anchors.fill: parent
        initialItem: root.home
    }

    AppSnackBarHost {}
    AppDialogHost {}

    Shortcut {
        sequence: "Escape"
        autoRepeat: true
        context: Qt.ApplicationShortcut
        // A dialog on screen takes Escape (AppDialogHost).
        enabled: DesktopActions.escapeEnabled && !AppDialogs.active
        onActivated: DesktopActions.escape()
    }

    Shortcut {
        sequences: [StandardKey.Find]
        context: Qt.ApplicationShortcut
        enabled: DesktopActions.searchEnabled
        onActivated: DesktopActions.search()
    }
}
