import QtQuick
import QtQuick.Controls
import Quorvane

// The download picker of one title: a film's files with filters, search and
// sort, or a series' seasons and folders; subtitles at the end.
ContentBottomSheet {
    id: sheet
    objectName: "downloadSheet"
    property alias contentId: sheetState.contentId
    property alias isSeries: sheetState.requestedSeries
    property alias runtimeMinutes: sheetState.runtimeMinutes
    property string posterUrl
    property string title
    readonly property alias sheetState: sheetState
    maxFraction: 0.92
    barrierOpacity: 0.55

    DownloadSheetState {
        id: sheetState
        Component.onCompleted: start()
    }
    onClosed: sheetState.close()

    Item {
        id: body
        objectName: "downloadSheetBody"
        readonly property DownloadSheetState sheetState: sheetState
        width: parent.width
        height: Math.min(header.height + list.contentHeight + 12, sheet.bodyMaxHeight)

        DownloadScope {
            contentId: sheetState.contentId
            title: sheet.title
            posterUrl: sheet.posterUrl
            isSeries: sheetState.isSeries
        }

        Item {
            id: header
            width: parent.width
            height: 44
            Text {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                text: "Available Downloads"
                color: AppColors.text
                font: AppTypography.headStyle(18).font
            }
            Tactile {
                objectName: "downloadSheetClose"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                tap: function () { sheet.close() }
                Accessible.role: Accessible.Button
                Accessible.name: "Close"
                Rectangle {
                    width: 32; height: 32; radius: 16
                    color: Qt.rgba(1, 1, 1, 0.08)
                    AppIcon { anchors.centerIn: parent; size: 16; color: AppColors.text; icon: "close" }
                }
            }
        }

        ListView {
            id: list
            objectName: "downloadSheetList"
            y: header.height
            width: parent.width
            height: body.height - header.height
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sheetState.fileRows
            reuseItems: true

            header: Column {
                width: list.width
                spacing: 14
                bottomPadding: 8

                DownloadSheetSkeleton {
                    visible: sheetState.loading
                    width: parent.width
                }
                DownloadSeasonList {
                    visible: sheetState.isSeries && !sheetState.loading && !sheetState.browsing
                    width: parent.width
                    seasons: sheetState.seasonRows
                    onDownload: function (index, pill) { sheetState.openSeasonMenu(index, pill) }
                }
                Loader {
                    active: sheetState.isSeries && !sheetState.loading && sheetState.browsing
                    visible: active
                    width: parent.width
                    sourceComponent: DownloadNodeList { width: list.width; sheet: sheetState }
                }
                DownloadChipSection {
                    visible: !sheetState.isSeries && sheetState.audioChips.length > 0
                    width: parent.width
                    title: "Audio"
                    chipPadding: 12
                    chips: sheetState.audioChips
                    onPicked: function (label) { sheetState.toggleAudio(label) }
                }
                DownloadChipSection {
                    visible: !sheetState.isSeries && sheetState.qualityChips.length > 0
                    width: parent.width
                    title: "Qualities"
                    emphasised: true
                    chipPadding: 16
                    chips: sheetState.qualityChips
                    onPicked: function (label) { sheetState.toggleQuality(label) }
                }
                DownloadChipSection {
                    visible: !sheetState.isSeries
                    width: parent.width
                    title: "Quick Filters"
                    chipPadding: 14
                    chips: sheetState.quickChips
                    onPicked: function (label) { sheetState.toggleQuickFilter(label) }
                }
                Item {
                    visible: !sheetState.isSeries && !sheetState.loading
                    x: 20
                    width: parent.width - 40
                    height: 38
                    Rectangle {
                        objectName: "downloadSearchField"
                        width: parent.width - sortPill.width - 10
                        height: 36
                        radius: 12
                        color: AppColors.control
                        AppIcon {
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            size: 15
                            color: AppColors.muted
                            icon: "search"
                        }
                        TextField {
                            id: search
                            objectName: "downloadSearch"
                            x: 32
                            width: parent.width - 38
                            anchors.verticalCenter: parent.verticalCenter
                            placeholderText: "Search files"
                            placeholderTextColor: AppColors.muted
                            color: AppColors.text
                            background: null
                            leftPadding: 0
                            font: AppTypography.bodyStyle(14).font
                            text: sheetState.searchText
                            onTextEdited: sheetState.searchText = text
                        }
                    }
                    Tactile {
                        id: sortPill
                        objectName: "sortPill"
                        anchors.right: parent.right
                        width: sortRow.implicitWidth + 24
                        height: 36
                        tap: function () { sheetState.openSortMenu(sortPill) }
                        Accessible.role: Accessible.Button
                        Accessible.name: sheetState.sortLabel
                        Rectangle {
                            width: sortPill.width
                            height: sortPill.height
                            radius: height / 2
                            color: AppColors.control
                            Row {
                                id: sortRow
                                anchors.centerIn: parent
                                spacing: 6
                                Text {
                                    objectName: "sortLabel"
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: sheetState.sortLabel
                                    color: AppColors.text
                                    font: AppTypography.bodyStyle(13, {weight: 500}).font
                                }
                                AppIcon {
                                    anchors.verticalCenter: parent.verticalCenter
                                    size: 12
                                    color: AppColors.text
                                    icon: "chevron-down"
                                    rotation: sheetState.sortOpen ? 180 : 0
                                    Behavior on rotation { NumberAnimation { duration: 200 } }
                                }
                            }
                        }
                    }
                }
            }

            delegate: DownloadFileRow {
                required property var modelData
                width: list.width
                file: modelData
                isBest: modelData.isBest
                isLast: modelData.isLast
                runtimeMinutes: sheetState.runtimeMinutes
            }

            footer: Column {
                width: list.width
                Text {
                    objectName: "downloadSheetEmpty"
                    visible: text.length > 0
                    width: parent.width
                    topPadding: 24
                    bottomPadding: 24
                    horizontalAlignment: Text.AlignHCenter
                    text: sheetState.emptyText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(14).font
                }
                DownloadSubtitleSections {
                    x: 20
                    width: parent.width - 40
                    subtitles: sheetState.subtitles
                    filmMode: !sheetState.isSeries
                    loading: sheetState.loading
                    folderOpen: sheetState.browsing
                    nodeBusy: sheetState.nodeBusy
                    nodeFailed: sheetState.nodeFailed
                    hasBrowsedFiles: sheetState.hasBrowsedFiles
                }
            }
        }
    }
}
