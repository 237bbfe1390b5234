import QtQuick
import QtQuick.Controls
import Quorvane

// The title page of one content id. The page itself comes with the title
// screens; until then it shows which title it is for.
PlaceholderPage {
    objectName: "contentDetailScreen"
    property var contentId: 0
    property string title: ""
    property string backdropUrl: ""
    maxWidth: 1100
    name: title.length > 0 ? title : "Title " + contentId
    showBack: true
}
