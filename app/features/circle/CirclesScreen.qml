import QtQuick
import Quorvane

// The circles inbox, the shell's "circles" library page. Until the circles
// screens exist it shows its name.
PlaceholderPage {
    objectName: "circlesScreen"
    name: "Circles"
}
