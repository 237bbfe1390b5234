import QtQuick
import Quorvane

// The floating dock of the compact layout: the five navigation entries in a
// pill over the bottom edge of the tabs.
Item {
    id: dock
    objectName: "appDockArea"
    property AppShellState shellState
    readonly property real itemWidth: {
        const w = (width - 32 - 18) / 5
        return isFinite(w) ? Math.min(w, 72) : 72
    }

    height: 68 + 12

    Rectangle {
        id: pill
        objectName: "app-dock"
        anchors.horizontalCenter: parent.horizontalCenter
        y: 0
        width: items.width + 16 + 2
        height: 68
        radius: 34
        color: AppColors.raised
        border.width: 1
        border.color: AppColors.alpha(AppColors.text, 0.12)

        SoftShadow {
            z: -1
            radius: 34
            blur: 28
            offsetY: 10
            color: Qt.rgba(0, 0, 0, 0.45)
        }

        Row {
            id: items
            x: 9
            anchors.verticalCenter: parent.verticalCenter
            Repeater {
                model: dock.shellState ? dock.shellState.dockEntries : []
                delegate: DockItem {
                    required property var modelData
                    width: dock.itemWidth
                    height: 60
                    entry: modelData
                    selected: !!modelData.tab && !!dock.shellState && modelData.tab === dock.shellState.currentTab
                    onActivated: dock.shellState.activate(modelData.action)
                }
            }
        }
    }
}
