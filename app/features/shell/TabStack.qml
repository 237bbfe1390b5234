import QtQuick
import QtQuick.Layouts
import Quorvane

// One slot per tab, showing the current one. A slot stays empty until its
// tab is first selected; from then on its view is kept with its state.
StackLayout {
    id: stack
    objectName: "tabStack"
    property AppShellState shellState
    // Capped: every tab but Home at most 1100 pixels wide.
    property bool capped: false

    currentIndex: shellState ? shellState.currentIndex : 0

    Repeater {
        model: ["home", "downloads", "collection", "me"]
        delegate: Loader {
            id: slot
            required property string modelData
            objectName: "tab:" + modelData
            active: !!stack.shellState && stack.shellState.visitedTabs.indexOf(modelData) >= 0
            sourceComponent: CappedColumn {
                maxWidth: stack.capped && slot.modelData !== "home" ? 1100 : Infinity
                Loader {
                    anchors.fill: parent
                    sourceComponent: {
                        switch (slot.modelData) {
                        case "home": return homeScreen
                        case "downloads": return downloadsScreen
                        case "collection": return listsScreen
                        case "me": return meScreen
                        }
                        return null
                    }
                }
            }
        }
    }

    Component { id: homeScreen; HomeScreen {} }
    Component { id: downloadsScreen; DownloadsScreen {} }
    Component { id: listsScreen; ListsScreen { pushed: false } }
    Component { id: meScreen; MeScreen {} }
}
