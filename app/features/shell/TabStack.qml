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
                    // Home is built with the shell; the other tabs' screens
                    // are loaded by address when first selected, so that
                    // their types are not read while the first frame waits.
                    Component.onCompleted: {
                        if (slot.modelData === "home")
                            sourceComponent = homeScreen
                        else if (slot.modelData === "collection")
                            setSource(stack.screenUrls[slot.modelData], {pushed: false})
                        else
                            setSource(stack.screenUrls[slot.modelData])
                    }
                }
            }
        }
    }

    readonly property var screenUrls: ({
        downloads: Qt.resolvedUrl("../download/DownloadsScreen.qml"),
        collection: Qt.resolvedUrl("../collection/ListsScreen.qml"),
        me: Qt.resolvedUrl("../me/MeScreen.qml")
    })

    Component { id: homeScreen; HomeScreen {} }
}
