import QtQuick
import Quorvane

// The Downloads tab and library page. Until the downloads screen exists it
// shows its name.
PlaceholderPage {
    objectName: "downloadsScreen"
    name: "Downloads"
}
