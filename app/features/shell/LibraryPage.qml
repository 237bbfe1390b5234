import QtQuick
import Quorvane

// A library page of the shell: one constant screen per key, capped at 1100
// pixels wide.
Rectangle {
    id: page
    property string pageKey: ""
    objectName: "libraryPage:" + pageKey
    color: AppColors.background

    CappedColumn {
        anchors.fill: parent
        maxWidth: 1100
        Loader {
            anchors.fill: parent
            sourceComponent: {
                switch (page.pageKey) {
                case "browse": return browseScreen
                case "circles": return circlesScreen
                case "downloads": return downloadsScreen
                case "signin": return loginScreen
                }
                return null
            }
        }
    }
    Component { id: browseScreen; BrowseScreen {} }
    Component { id: circlesScreen; CirclesScreen {} }
    Component { id: downloadsScreen; DownloadsScreen {} }
    Component { id: loginScreen; LoginScreen {} }
}
