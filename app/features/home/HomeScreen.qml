import QtQuick
import Quorvane

// The Home tab. The home feed comes with the home screens; until then the
// tab shows its name.
PlaceholderPage {
    objectName: "homeScreen"
    name: "Home"
}
