import QtQuick
import Quorvane

// The Me tab. The account, library and settings come with the account
// screens; until then the tab shows its name.
PlaceholderPage {
    objectName: "meScreen"
    name: "Me"
}
