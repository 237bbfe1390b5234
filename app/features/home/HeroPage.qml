import QtQuick
import Quorvane

// One page of the trending hero.
Item {
    id: root

    property var content
    property int rank: 1
    property var open: null
    // Whether any of the page lies in the hero's view. A page waiting beside
    // the view fetches and decodes its picture only once it starts to come
    // in; a page once seen keeps its picture.
    property bool inView: true
    property bool _pictureWanted: false
    onInViewChanged: if (inView) _pictureWanted = true
    Component.onCompleted: _pictureWanted = inView

    readonly property string image: content.backdropUrl.length > 0 ? content.backdropUrl : content.posterUrl

    Rectangle {
        anchors.fill: parent
        color: AppColors.placeholder
    }
    Image {
        objectName: "heroImage"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        source: root._pictureWanted && root.image.length > 0 ? CdnImages.source(root.image, Math.round(root.width)) : ""
        // Decoded to cover the page and cut to it: no rows kept that the crop hides.
        sourceSize: Qt.size(Math.round(root.width), Math.round(root.height))
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 300 } }
    }
    Rectangle {
        anchors.fill: parent
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#000B0B0A" }
            GradientStop { position: 0.22; color: "#000B0B0A" }
            GradientStop { position: 0.55; color: "#660B0B0A" }
            GradientStop { position: 1.0; color: "#F20B0B0A" }
        }
    }
    TapHandler {
        onTapped: if (root.open) root.open(root.content)
    }

    Column {
        objectName: "heroCaption"
        x: 48
        width: Math.min(640, root.width - 96)
        y: root.height - 52 - height

        Rectangle {
            width: pill.implicitWidth + 20
            height: pill.implicitHeight + 8
            radius: height / 2
            color: AppColors.alpha(AppColors.accent, 0.16)
            border.width: 1
            border.color: AppColors.alpha(AppColors.accent, 0.40)
            Text {
                id: pill
                anchors.centerIn: parent
                text: "#" + root.rank + " Trending"
                color: AppColors.accent
                font: AppTypography.bodyStyle(12, {weight: 600}).font
            }
        }
        Item { width: 1; height: 14 }
        Text {
            objectName: "heroTitle"
            width: parent.width
            text: root.content.title
            textFormat: Text.PlainText
            color: "white"
            font: AppTypography.headStyle(40, {weight: 700, letterSpacing: -1}).font
            lineHeight: 1.05
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
        }
        Item { width: 1; height: 10; visible: plotText.visible }
        Text {
            id: plotText
            objectName: "heroPlot"
            visible: DesktopShell.wide && plot.text.trim().length > 0
            width: parent.width
            text: plot.text
            textFormat: Text.PlainText
            color: Qt.rgba(1, 1, 1, 0.78)
            font: AppTypography.bodyStyle(15).font
            lineHeight: 1.3
            wrapMode: Text.Wrap
            maximumLineCount: plot.expanded ? 6 : 2
            elide: Text.ElideRight
            HeroPlotState { id: plot; text: root.content.plotSummary }
            property alias plotState: plot
            // The tap area is a plain item over the text: a Text refuses a
            // press outside a link, which would hand the press on to the
            // pages' list under it and cancel the tap. It holds the press,
            // so that the page under it does not open as well.
            Item {
                objectName: "heroPlotTapArea"
                anchors.fill: parent
                TapHandler { gesturePolicy: TapHandler.WithinBounds; onTapped: plot.toggle() }
            }
        }
        Item { width: 1; height: 10 }
        Row {
            objectName: "heroFacts"
            spacing: 0
            readonly property var rating: root.content.meanRating
            readonly property bool rated: rating !== undefined && rating !== null && rating > 0
            AppIcon {
                visible: parent.rated
                anchors.verticalCenter: parent.verticalCenter
                size: 16
                color: AppColors.accent
                icon: [["path", {d: "M12 3.2L14.6 8.6L20.5 9.4L16.2 13.5L17.3 19.4L12 16.6L6.7 19.4L7.8 13.5L3.5 9.4L9.4 8.6Z", stroke: "currentColor", fill: "currentColor"}]]
            }
            Item { width: parent.rated ? 5 : 0; height: 1 }
            Text {
                visible: parent.rated
                anchors.verticalCenter: parent.verticalCenter
                text: parent.rated ? Number(parent.rating).toFixed(1) : ""
                color: "white"
                font: AppTypography.bodyStyle(14, {weight: 600}).font
            }
            Item { width: parent.rated ? 12 : 0; height: 1 }
            Text {
                visible: root.content.year > 0
                anchors.verticalCenter: parent.verticalCenter
                text: root.content.year
                color: Qt.rgba(1, 1, 1, 0.7)
                font: AppTypography.bodyStyle(14).font
            }
            Item { width: root.content.year > 0 ? 12 : 0; height: 1 }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.content.typeLabel
                textFormat: Text.PlainText
                color: Qt.rgba(1, 1, 1, 0.7)
                font: AppTypography.bodyStyle(14).font
            }
        }
        Item { width: 1; height: 18 }
        Tactile {
            id: streamButton
            objectName: "heroStream"
            width: streamRow.implicitWidth + 44
            height: 44
            tap: function () { streamState.play() }
            PosterActionsState {
                id: streamState
                view: streamButton
                contentId: root.content.contentId
                contentType: root.content.contentType
                title: root.content.title
                posterUrl: root.image
            }
            Rectangle {
                anchors.fill: parent
                radius: 22
                color: "white"
                Row {
                    id: streamRow
                    anchors.centerIn: parent
                    spacing: 8
                    Item {
                        width: 18
                        height: 18
                        anchors.verticalCenter: parent.verticalCenter
                        AppIcon {
                            visible: !streamState.streaming
                            anchors.centerIn: parent
                            icon: "play"
                            size: 18
                            strokeWidth: 1.8
                            color: AppColors.background
                        }
                        BusySpinner {
                            objectName: "heroStreamSpinner"
                            visible: streamState.streaming
                            anchors.centerIn: parent
                            size: 14
                            strokeWidth: 2
                            color: AppColors.background
                        }
                    }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Stream"
                        color: AppColors.background
                        font: AppTypography.bodyStyle(14, {weight: 600}).font
                    }
                }
            }
        }
    }

    PosterActions {
        anchors.fill: parent
        contentId: root.content.contentId
        contentType: root.content.contentType
        title: root.content.title
        posterUrl: root.image
        buttonSize: 34
        iconSize: 16
        inset: 26
        spacing: 10
        showPlay: false
    }
}
