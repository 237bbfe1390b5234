import QtQuick
import QtQuick.Shapes
import Qt5Compat.GraphicalEffects
import Quorvane

// One search result: poster, name, type, year and rating; expanded it shows
// the plot summary and Stream, Download and See more (a franchise: Open
// franchise). The overlay decides which row is expanded; the row reports taps.
Item {
    id: root

    property var result
    property bool expanded: false
    property var openAction: null
    property var toggleAction: null
    readonly property alias actions: actions
    readonly property bool franchise: result ? result.isFranchise : false

    objectName: "searchResultRow"
    width: parent ? parent.width : 0
    height: box.height

    PosterActionsState {
        id: actions
        objectName: "searchRowActions"
        view: root
        contentId: root.result ? root.result.contentId : 0
        contentType: root.result ? root.result.contentType : ""
        title: root.result ? root.result.title : ""
        posterUrl: root.result ? root.result.posterUrl : ""
        runtimeMinutes: root.result ? root.result.runtimeMinutes : undefined
    }

    Rectangle {
        id: box
        width: parent.width
        height: head.height + (root.expanded ? more.height + 16 : 0)
        radius: 12
        color: root.expanded ? AppColors.alpha(AppColors.text, 0.06) : "transparent"
        border.width: 1
        border.color: root.expanded ? AppColors.outline : "transparent"
        Behavior on color { ColorAnimation { duration: 150 } }
        Behavior on border.color { ColorAnimation { duration: 150 } }

        TapHandler { onTapped: if (root.toggleAction) root.toggleAction() }

        Item {
            id: head
            width: parent.width
            height: 100

            Item {
                id: poster
                x: 10; y: 10; width: 64; height: 80
                Rectangle { anchors.fill: parent; color: AppColors.placeholder; radius: 10 }
                Image {
                    id: posterImage
                    anchors.fill: parent
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    readonly property int pixels: Math.round(64 * Screen.devicePixelRatio)
                    source: root.result && root.result.posterUrl.length > 0
                            ? CdnImages.source(root.result.posterUrl, pixels) : ""
                    sourceSize.width: pixels
                    visible: false
                }
                Shape {
                    id: cornerCut
                    anchors.fill: parent
                    visible: false
                    layer.enabled: true
                    ShapePath {
                        fillColor: "black"
                        strokeColor: "transparent"
                        startX: 10; startY: 0
                        PathLine { x: 54; y: 0 }
                        PathArc { x: 64; y: 10; radiusX: 10; radiusY: 10 }
                        PathLine { x: 64; y: 70 }
                        PathLine { x: 54; y: 80 }
                        PathLine { x: 10; y: 80 }
                        PathArc { x: 0; y: 70; radiusX: 10; radiusY: 10 }
                        PathLine { x: 0; y: 10 }
                        PathArc { x: 10; y: 0; radiusX: 10; radiusY: 10 }
                    }
                }
                OpacityMask {
                    anchors.fill: parent
                    source: posterImage
                    maskSource: cornerCut
                    visible: posterImage.status === Image.Ready
                }
            }

            Column {
                x: 86
                y: 10
                width: parent.width - 96
                spacing: 4
                Item {
                    width: parent.width
                    height: 32
                    Text {
                        objectName: "searchRowTitle"
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 36
                        text: root.result ? root.result.title : ""
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: AppColors.text
                        font: AppTypography.bodyStyle(15, {weight: 600}).font
                    }
                    Tactile {
                        objectName: "searchRowChevron"
                        anchors.right: parent.right
                        width: 32; height: 32
                        tap: function () { if (root.toggleAction) root.toggleAction() }
                        AppIcon {
                            anchors.centerIn: parent
                            icon: "chevron-down"; size: 16; color: AppColors.muted
                            rotation: root.expanded ? 180 : 0
                            Behavior on rotation { NumberAnimation { duration: 180 } }
                        }
                    }
                }
                Flow {
                    width: parent.width
                    spacing: 6
                    Rectangle {
                        width: typeText.implicitWidth + 12
                        height: typeText.implicitHeight + 4
                        radius: height / 2
                        color: "transparent"
                        border.width: 1
                        border.color: AppColors.outline
                        Text {
                            id: typeText
                            objectName: "searchRowType"
                            anchors.centerIn: parent
                            text: root.result ? root.result.typeLabel : ""
                            color: AppColors.text
                            font: AppTypography.bodyStyle(11, {weight: 500}).font
                        }
                    }
                    Text {
                        objectName: "searchRowYear"
                        text: root.result ? String(root.result.year) : ""
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(12).font
                    }
                    Row {
                        spacing: 3
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: [["path", {d: "M12 3.5L14.6 9L20.5 9.6L16 13.6L17.3 19.5L12 16.5L6.7 19.5L8 13.6L3.5 9.6L9.4 9Z", fill: "currentColor", stroke: "currentColor"}]]
                            size: 12; color: "#FBBF24"
                        }
                        Text {
                            objectName: "searchRowRating"
                            text: root.result ? root.result.rating : ""
                            color: AppColors.muted
                            font: AppTypography.bodyStyle(12).font
                        }
                    }
                }
            }
        }

        Column {
            id: more
            objectName: "searchRowExpanded"
            visible: root.expanded
            x: 12
            y: head.height + 8
            width: parent.width - 24
            spacing: 12
            Text {
                width: parent.width
                visible: text.length > 0
                text: root.result ? root.result.summary : ""
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: AppColors.muted
                font: AppTypography.bodyStyle(13).font
            }
            Flow {
                width: parent.width
                spacing: 8
                SearchActionButton {
                    objectName: "searchRowStream"
                    visible: !root.franchise
                    busy: actions.streaming
                    icon: "play"
                    label: actions.streaming ? "Loading" : "Stream"
                    fill: AppColors.text
                    ink: AppColors.background
                    weight: 600
                    tap: function () { actions.play() }
                }
                SearchActionButton {
                    objectName: "searchRowDownload"
                    visible: !root.franchise
                    icon: "download"
                    label: "Download"
                    fill: "#66A3A3A3"
                    tap: function () { actions.download() }
                }
                SearchActionButton {
                    objectName: "searchRowMore"
                    visible: !root.franchise
                    icon: "info"
                    label: "See more"
                    fill: "#66A3A3A3"
                    tap: function () { if (root.openAction) root.openAction() }
                }
                SearchActionButton {
                    objectName: "searchRowFranchise"
                    visible: root.franchise
                    icon: "grid"
                    label: "Open franchise"
                    fill: AppColors.text
                    ink: AppColors.background
                    weight: 600
                    tap: function () { if (root.openAction) root.openAction() }
                }
            }
        }
    }
}
