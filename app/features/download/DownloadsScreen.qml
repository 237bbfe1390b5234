import QtQuick
import QtQuick.Controls
import Quorvane

// The Downloads tab and library page: every download grouped by title, in
// plain rows (name, status, percent, Pause or Resume).
Rectangle {
    id: screen
    objectName: "downloadsScreen"
    color: AppColors.background

    DownloadsScreenState {
        id: downloads
        active: screen.visible
    }

    readonly property string shownState: downloads.state

    Text {
        id: heading
        x: 32
        y: 28
        text: "Downloads"
        color: AppColors.text
        font: AppTypography.headStyle(28).font
    }

    Item {
        id: body
        anchors.fill: parent
        anchors.topMargin: 80

        // Loading: a few placeholder bars.
        Column {
            objectName: "downloadsLoading"
            visible: screen.shownState === "loading"
            x: 32
            width: parent.width - 64
            spacing: 12
            Repeater {
                model: 4
                SkeletonLine { width: parent.width * 0.6; height: 18 }
            }
        }

        Column {
            objectName: "downloadsFailed"
            visible: screen.shownState === "failed"
            anchors.centerIn: parent
            spacing: 16
            Text {
                anchors.horizontalCenter: parent.horizontalCenter
                text: "Could not load your downloads"
                color: AppColors.text
                font: AppTypography.bodyStyle(16, {weight: 600}).font
            }
            RetryButton {
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Try again"
                action: function () { downloads.retryLoad() }
            }
        }

        Column {
            objectName: "downloadsEmpty"
            visible: screen.shownState === "empty"
            anchors.centerIn: parent
            width: Math.min(parent.width - 64, 420)
            spacing: 10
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
                text: "Files you save will collect here, and keep going while the app is closed."
                color: AppColors.muted
                font: AppTypography.bodyStyle(14).font
            }
            RetryButton {
                visible: screen.StackView.view ? screen.StackView.view.depth > 1 : false
                anchors.horizontalCenter: parent.horizontalCenter
                label: "Browse titles"
                action: function () { screen.StackView.view.pop() }
            }
        }

        ListView {
            id: list
            objectName: "downloadsList"
            visible: screen.shownState === "list"
            anchors.fill: parent
            anchors.leftMargin: 32
            anchors.rightMargin: 32
            clip: true
            boundsBehavior: Flickable.DragAndOvershootBounds
            model: downloads.rows
            spacing: 0
            delegate: Item {
                required property var modelData
                readonly property bool isHeader: modelData.kind === "header"
                readonly property bool isChild: modelData.kind === "child"
                width: ListView.view.width
                height: (isChild ? 6 : 12) + 52

                Rectangle {
                    objectName: "downloadRow"
                    y: isChild ? 6 : 12
                    x: isChild ? 28 : 0
                    width: parent.width - x
                    height: 52
                    radius: 12
                    color: isHeader ? "transparent" : AppColors.surface

                    Text {
                        id: nameText
                        x: 16
                        anchors.verticalCenter: parent.verticalCenter
                        anchors.verticalCenterOffset: isHeader ? 0 : -9
                        width: parent.width - 220
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: modelData.name
                        color: AppColors.text
                        font: AppTypography.bodyStyle(isHeader ? 17 : 14, {weight: isHeader ? 700 : 500}).font
                    }
                    Text {
                        visible: !isHeader
                        x: 16
                        anchors.top: nameText.bottom
                        anchors.topMargin: 2
                        textFormat: Text.PlainText
                        text: modelData.status + (modelData.progress !== undefined ? " · " + modelData.progress + "%" : "")
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(12).font
                    }
                    Text {
                        visible: isHeader
                        anchors.right: parent.right
                        anchors.rightMargin: 16
                        anchors.verticalCenter: parent.verticalCenter
                        text: (modelData.expanded ? "Hide" : "Show") + " · " + modelData.status
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(13).font
                        TapHandler { onTapped: downloads.toggleGroup(modelData.group) }
                    }
                    RetryButton {
                        visible: !isHeader && (modelData.canPause || modelData.canResume)
                        anchors.right: parent.right
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        implicitHeight: 32
                        label: modelData.canPause ? "Pause" : "Resume"
                        action: function () {
                            if (modelData.canPause)
                                downloads.pause(modelData.id)
                            else
                                downloads.resume(modelData.id)
                        }
                    }
                }
            }
        }
    }
}
