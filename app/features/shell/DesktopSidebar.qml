import QtQuick
import QtQuick.Controls
import Quorvane

// The navigation panel of the wide layout: Search and Home at the top, the
// Library group, the collapse control and the account footer. The shell
// computes every row's action and selection; the panel only draws them.
Rectangle {
    id: sidebar
    objectName: "desktopSidebar"

    property AppShellState shellState
    readonly property bool collapsed: shellState ? shellState.railCollapsed : false
    readonly property var primaryEntries: shellState ? shellState.primaryEntries : []
    readonly property var libraryEntries: shellState ? shellState.libraryEntries : []
    readonly property var untabbed: primaryEntries.filter(e => !e.tab)
    readonly property var tabbed: primaryEntries.filter(e => !!e.tab)

    width: collapsed ? 62 : 240
    color: AppColors.surface

    Rectangle {
        anchors.right: parent.right
        width: 1
        height: parent.height
        color: AppColors.outline
    }

    Column {
        id: rows
        objectName: "sidebarTop"
        x: 10
        width: parent.width - 21
        topPadding: 52

        Repeater {
            // Counted, not listed: the rows stay while their selection changes.
            model: sidebar.untabbed.length
            delegate: SidebarRow {
                required property int index
                width: rows.width
                entry: sidebar.untabbed[index]
                collapsed: sidebar.collapsed
                onActivated: sidebar.shellState.activate(entry.action)
            }
        }
        Item { width: 1; height: sidebar.untabbed.length > 0 ? 10 : 0 }
        Repeater {
            // Counted, not listed: the rows stay while their selection changes.
            model: sidebar.tabbed.length
            delegate: SidebarRow {
                required property int index
                width: rows.width
                entry: sidebar.tabbed[index]
                collapsed: sidebar.collapsed
                onActivated: sidebar.shellState.activate(entry.action)
            }
        }
        Item { width: 1; height: sidebar.libraryEntries.length > 0 ? 18 : 0 }
        Text {
            objectName: "libraryHeading"
            visible: sidebar.libraryEntries.length > 0 && !sidebar.collapsed
            x: 8
            width: parent.width - 16
            bottomPadding: 6
            text: "Library"
            color: AppColors.alpha(AppColors.muted, 0.7)
            font: AppTypography.bodyStyle(11, {weight: 600, letterSpacing: 0.4}).font
        }
        Repeater {
            // Counted, not listed: the rows stay while their selection changes.
            model: sidebar.libraryEntries.length
            delegate: SidebarRow {
                required property int index
                width: rows.width
                entry: sidebar.libraryEntries[index]
                collapsed: sidebar.collapsed
                onActivated: sidebar.shellState.activate(entry.action)
            }
        }
    }

    Column {
        x: 10
        width: parent.width - 21
        anchors.bottom: parent.bottom
        bottomPadding: 10
        spacing: 4

        RailToggle {
            width: parent.width
            collapsed: sidebar.collapsed
            onActivated: sidebar.shellState.toggleRail()
        }
        AccountFooter {
            width: parent.width
            collapsed: sidebar.collapsed
            selected: sidebar.shellState ? sidebar.shellState.accountSelected : false
            onActivated: sidebar.shellState.accountAction()
        }
    }
}
