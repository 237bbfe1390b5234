import QtQuick
import Quorvane

// One episode of the browser: still (with play mark and progress), number and
// title, running time or size with the audio summary, the download button,
// and the plot. On the wide layout it sits in a frame that brightens under
// the mouse pointer.
Item {
    id: card

    required property var modelData
    required property int index
    property bool framed: true
    property bool downloadsAvailable: false
    readonly property real stillWidth: 138.67
    readonly property real stillHeight: 78

    signal picked()
    signal downloadTapped()

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 16
        visible: card.framed
        color: hover.containsMouse ? Qt.rgba(1, 1, 1, 0.09) : Qt.rgba(1, 1, 1, 0.05)
        border.width: 1
        border.color: hover.containsMouse ? Qt.rgba(1, 1, 1, 0.22) : Qt.rgba(1, 1, 1, 0.08)
        Behavior on color { ColorAnimation { duration: 120 } }
        Behavior on border.color { ColorAnimation { duration: 120 } }
    }

    MouseArea {
        id: hover
        objectName: "episodeCardTap"
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: card.framed ? Qt.PointingHandCursor : Qt.ArrowCursor
        onClicked: card.picked()
    }

    Column {
        id: body
        anchors.fill: parent
        anchors.margins: card.framed ? 12 : 0
        spacing: 0

        Row {
            id: top
            width: parent.width
            spacing: 12

            Item {
                id: stillBox
                width: card.stillWidth
                height: card.stillHeight

                Rectangle {
                    anchors.fill: parent
                    radius: 10
                    color: Qt.rgba(1, 1, 1, 0.08)
                }

                RoundedPicture {
                    objectName: "episodeStill"
                    anchors.fill: parent
                    visible: String(card.modelData.still).length > 0
                    source: card.modelData.still
                    radius: 10
                    fadeMs: 180
                    cornerColor: card.framed ? "#151515" : "#0f0f0f"
                    decodeWidth: Math.round(card.stillWidth * Screen.devicePixelRatio)
                }

                Rectangle {
                    objectName: "episodePlayMark"
                    visible: !card.modelData.playing
                    anchors.centerIn: parent
                    width: 36
                    height: 36
                    radius: 18
                    color: Qt.rgba(0, 0, 0, 0.55)
                    border.color: "white"
                    border.width: 1.5

                    AppIcon {
                        anchors.centerIn: parent
                        anchors.horizontalCenterOffset: 1
                        icon: "play"
                        size: 16
                        color: "white"
                    }
                }

                Rectangle {
                    objectName: "episodeProgress"
                    visible: card.modelData.progress > 0
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                    height: 4
                    color: Qt.rgba(1, 1, 1, 0.25)

                    Rectangle {
                        objectName: "episodeProgressFill"
                        height: parent.height
                        width: parent.width * Math.max(0, Math.min(1, card.modelData.progress))
                        color: AppColors.accent
                    }
                }
            }

            Column {
                width: parent.width - stillBox.width - top.spacing
                spacing: 6

                Row {
                    width: parent.width
                    spacing: 8

                    Text {
                        objectName: "episodeTitle"
                        width: parent.width - (download.visible ? download.width + 8 : 0)
                        textFormat: Text.PlainText
                        text: card.modelData.number + ". " + card.modelData.title
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.family: "RobotoMono"
                        font.pixelSize: 15
                        font.weight: Font.DemiBold
                        color: card.modelData.playing ? AppColors.accent : "white"
                    }

                    Item {
                        id: download
                        objectName: "episodeDownload"
                        visible: card.downloadsAvailable
                        width: 26
                        height: 26

                        BusySpinner {
                            anchors.centerIn: parent
                            size: 22
                            visible: card.modelData.downloadBusy
                        }
                        AppIcon {
                            anchors.centerIn: parent
                            visible: !card.modelData.downloadBusy
                            icon: card.modelData.downloadDone ? "check" : "download"
                            size: 22
                            color: "white"
                        }
                        MouseArea {
                            anchors.fill: parent
                            enabled: !card.modelData.downloadBusy && !card.modelData.downloadDone
                            cursorShape: Qt.PointingHandCursor
                            onClicked: card.downloadTapped()
                        }
                    }
                }

                Text {
                    objectName: "episodeInfo"
                    visible: text.length > 0
                    width: parent.width
                    textFormat: Text.PlainText
                    text: card.modelData.info
                    elide: Text.ElideRight
                    font.family: "RobotoMono"
                    font.pixelSize: 12
                    color: Qt.rgba(1, 1, 1, 0.6)
                }
            }
        }

        Item { width: 1; height: 10 }
        Rectangle { width: parent.width; height: 1; color: Qt.rgba(1, 1, 1, 0.12) }
        Item { width: 1; height: 10 }

        Flickable {
            id: plot
            width: parent.width
            height: Math.max(0, body.height - top.height - 21)
            // A plot that fits needs no clip, and an unclipped card batches
            // with its neighbours while the grid scrolls.
            clip: interactive
            contentHeight: overview.implicitHeight
            boundsBehavior: Flickable.StopAtBounds
            interactive: contentHeight > height

            Text {
                id: overview
                objectName: "episodeOverview"
                width: plot.width
                textFormat: Text.PlainText
                text: card.modelData.overview
                wrapMode: Text.Wrap
                font.family: "RobotoMono"
                font.pixelSize: 13
                lineHeight: 1.25
                color: Qt.rgba(1, 1, 1, 0.75)
            }
        }
    }
}
