import QtQuick
import Quorvane

// The catalogue browser, the shell's "browse" library page. Until the browse
// screens exist it shows its name.
PlaceholderPage {
    objectName: "browseScreen"
    name: "Browse"
}
