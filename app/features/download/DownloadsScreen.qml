import QtQuick
import QtQuick.Controls
import Quorvane

// The Downloads tab and library page: every download grouped by title, with
// live progress, speed and time left; pause, resume, cancel, select and
// delete; play and show in folder. Loading, failed, empty and list views
// cross-fade over 220 ms.
Rectangle {
    id: screen
    objectName: "downloadsScreen"
    color: AppColors.background

    DownloadsScreenState {
        id: downloads
        active: screen.visible
        view: screen
    }

    readonly property string shownState: downloads.state
    // The rows' own `downloads` property would shadow the id inside them.
    readonly property DownloadsScreenState screenState: downloads
    readonly property bool canGoBack: screen.StackView.view ? screen.StackView.view.depth > 1 : false

    // Pull to refresh has no wheel gesture: F5 and Ctrl+R refresh while shown.
    Shortcut {
        sequences: ["F5", "Ctrl+R"]
        enabled: screen.visible
        onActivated: downloads.pullRefresh()
    }

    // Loading: a title bar and three row skeletons under the shimmer.
    SkeletonShimmer {
        objectName: "downloadsLoading"
        anchors.fill: parent
        opacity: screen.shownState === "loading" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 220 } }
        Column {
            x: 16
            y: 20
            width: screen.width - 32
            spacing: 12
            Skeleton { width: 150; height: 24; radius: 8 }
            Repeater {
                model: 3
                Rectangle {
                    width: parent.width
                    height: 55 + 24
                    radius: 16
                    color: AppColors.surface
                    Skeleton { x: 12; y: 12; width: 98; height: 55; radius: 8 }
                    Column {
                        x: 122
                        y: 22
                        width: parent.width - 134
                        spacing: 10
                        Skeleton { width: parent.width * 0.7; height: 12; radius: 6 }
                        Skeleton { width: parent.width * 0.4; height: 12; radius: 6 }
                    }
                }
            }
        }
    }

    Column {
        objectName: "downloadsFailed"
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        spacing: 12
        opacity: screen.shownState === "failed" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 220 } }
        NavIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            size: 40
            mark: "download"
            color: AppColors.alpha(AppColors.danger, 0.5)
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "Downloads are not answering"
            color: AppColors.text
            font: AppTypography.headStyle(18).font
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "The transfers themselves are unaffected — this is only the list. Try again."
            color: AppColors.muted
            font: AppTypography.bodyStyle(13.5).font
        }
        RetryButton {
            objectName: "downloadsTryAgain"
            anchors.horizontalCenter: parent.horizontalCenter
            label: "Try again"
            action: function () { downloads.retryLoad() }
        }
        SupportTextLink { anchors.horizontalCenter: parent.horizontalCenter }
    }

    Column {
        objectName: "downloadsEmpty"
        anchors.centerIn: parent
        width: Math.min(parent.width - 64, 420)
        spacing: 12
        opacity: screen.shownState === "empty" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 220 } }
        NavIcon {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 40
            height: 40
            size: 40
            mark: "download"
            color: AppColors.alpha(AppColors.muted, 0.5)
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            text: "No downloads yet"
            color: AppColors.text
            font: AppTypography.headStyle(20).font
        }
        Text {
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.WordWrap
            text: "Files you save will collect here. Quitting pauses them; resume them here."
            color: AppColors.muted
            font: AppTypography.bodyStyle(14).font
        }
        Tactile {
            objectName: "browseTitles"
            visible: screen.canGoBack
            anchors.horizontalCenter: parent.horizontalCenter
            width: pill.width
            height: pill.height
            tap: function () { screen.StackView.view.pop() }
            Accessible.role: Accessible.Button
            Accessible.name: "Browse titles"
            Rectangle {
                id: pill
                width: pillText.implicitWidth + 36
                height: 38
                radius: 19
                color: AppColors.accent
                Text {
                    id: pillText
                    anchors.centerIn: parent
                    text: "Browse titles"
                    color: AppColors.background
                    font: AppTypography.bodyStyle(13.5, {weight: 600}).font
                }
            }
        }
    }

    ListView {
        id: list
        objectName: "downloadsList"
        anchors.fill: parent
        leftMargin: 16
        rightMargin: 16
        topMargin: 20
        bottomMargin: 120
        opacity: screen.shownState === "list" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity { NumberAnimation { duration: 220 } }
        boundsBehavior: Flickable.DragOverBounds
        boundsMovement: Flickable.FollowBoundsBehavior
        flickableDirection: Flickable.VerticalFlick
        clip: true
        model: downloads.rows
        // Rows scrolled out are kept and given the values of rows scrolled in.
        reuseItems: true

        readonly property bool pulledFar: verticalOvershoot < -72
        onDragEnded: if (pulledFar) downloads.pullRefresh()

        header: Item {
            objectName: "downloadsHeader"
            width: list.width - 32
            height: 44
            Text {
                objectName: "downloadsTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: downloads.title
                textFormat: Text.PlainText
                color: AppColors.text
                font: AppTypography.headStyle(24).font
            }
            Row {
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 8
                DownloadAction {
                    id: moreButton
                    objectName: "downloadsMore"
                    visible: !downloads.selecting
                    label: "More"
                    icon: [["circle", {cx: "6", cy: "12", r: "1.2", fill: "currentColor"}],
                           ["circle", {cx: "12", cy: "12", r: "1.2", fill: "currentColor"}],
                           ["circle", {cx: "18", cy: "12", r: "1.2", fill: "currentColor"}]]
                    action: function () { downloads.showMenu(moreButton) }
                }
                DownloadAction {
                    objectName: "deleteSelected"
                    visible: downloads.selecting
                    label: "Delete selected"
                    destructive: true
                    icon: [["path", {d: "M4.5 7H19.5M9.5 7V4.5H14.5V7M6.5 7L7.5 20H16.5L17.5 7M10 11V16M14 11V16", stroke: "currentColor"}]]
                    action: function () { downloads.deleteSelected() }
                }
                DownloadAction {
                    objectName: "clearSelection"
                    visible: downloads.selecting
                    label: "Clear selection"
                    icon: "close"
                    action: function () { downloads.clearSelection() }
                }
            }
        }

        // A slot shows a header or a task row. Each view is made the first
        // time the slot shows its kind and then kept: a reused slot that
        // turns from an episode into a header (or back) only hides one and
        // shows the other, instead of making a row while the list scrolls.
        delegate: Item {
            id: slot
            required property string kind
            required property var row
            readonly property bool isHeader: kind === "header"
            readonly property real gap: kind === "child" ? 6 : 12
            readonly property Item shown: isHeader ? headerLoader.item : taskLoader.item
            width: list.width - 32
            height: gap + (shown ? shown.height : 0)
            function makeShown() {
                if (isHeader) headerLoader.active = true
                else taskLoader.active = true
            }
            onIsHeaderChanged: makeShown()
            Component.onCompleted: makeShown()
            Loader {
                id: headerLoader
                active: false
                visible: slot.isHeader
                y: slot.gap
                width: slot.width
                sourceComponent: DownloadGroupHeader {
                    downloads: screen.screenState
                    // Hidden, it keeps the last header it showed.
                    Binding on row { when: slot.isHeader; value: slot.row; restoreMode: Binding.RestoreNone }
                }
            }
            Loader {
                id: taskLoader
                active: false
                visible: !slot.isHeader
                y: slot.gap
                x: slot.kind === "child" ? 12 : 0
                width: slot.width - x
                sourceComponent: DownloadTaskRow {
                    downloads: screen.screenState
                    Binding on row { when: !slot.isHeader; value: slot.row; restoreMode: Binding.RestoreNone }
                }
            }
        }
    }

    HomePullIndicator {
        anchors.horizontalCenter: parent.horizontalCenter
        pull: Math.max(0, -list.verticalOvershoot)
        threshold: 72
        refreshing: downloads.refreshing
    }
}
