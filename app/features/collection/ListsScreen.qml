import QtQuick
import Quorvane

// The public lists and franchises: the Collections tab, or a pushed page with
// its own back row when `pushed` is set. Until the lists screens exist it
// shows its name.
PlaceholderPage {
    objectName: "listsScreen"
    property bool pushed: false
    name: "Collections"
    showBack: pushed
}
