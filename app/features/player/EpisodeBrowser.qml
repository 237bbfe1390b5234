import QtQuick
import QtQuick.Controls
import Quorvane

// The episode browser, pushed over the player: a header (back, series title,
// season chip), the season rail on wide windows with several seasons, and
// the episodes of the shown season as a grid (wide) or a row of cards
// (compact). A card answers its episode; back answers nothing.
Item {
    id: root
    objectName: "episodeBrowser"

    property EpisodeBrowserState browserState
    readonly property bool wide: browserState ? browserState.wide : false
    readonly property Item episodeList: paneLoader.item

    opacity: 0
    focus: true

    NumberAnimation on opacity {
        id: fadeIn
        from: 0
        to: 1
        duration: 160
        easing.type: Easing.OutCubic
        running: true
    }

    NumberAnimation {
        id: fadeOut
        target: root
        property: "opacity"
        to: 0
        duration: 220
        easing.type: Easing.InCubic
        onFinished: root.leave()
    }

    function leave() {
        const view = root.StackView.view
        if (view && root.StackView.index > 0)
            view.pop(view.get(root.StackView.index - 1), StackView.Immediate)
    }

    // Jumps the list to the playing episode once laid out, while that season
    // is still shown; the offset is clamped to the list's extent.
    function jump(key, offset) {
        if (!root.browserState || root.browserState.seasonKey !== key || !root.episodeList)
            return
        root.episodeList.jumpTo(offset)
    }

    Binding {
        target: root.browserState
        property: "wide"
        value: DesktopShell.wide
    }

    Connections {
        target: root.browserState
        function onFinished() {
            fadeIn.stop()
            fadeOut.start()
        }
        function onScrollRequested(key, offset) {
            Qt.callLater(root.jump, key, offset)
        }
    }

    Keys.onEscapePressed: if (root.browserState) root.browserState.close()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.94)
    }

    // The barrier: taps on the layer do not reach the player.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
    }

    Item {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 20
        height: 46

        Rectangle {
            id: back
            objectName: "episodeBrowserBack"
            width: 46
            height: 46
            radius: 23
            color: backArea.containsMouse ? Qt.rgba(1, 1, 1, 0.16) : Qt.rgba(1, 1, 1, 0.08)

            AppIcon {
                anchors.centerIn: parent
                icon: "chevron-right"
                rotation: 180
                size: 20
                strokeWidth: 2.2
                color: "white"
            }
            MouseArea {
                id: backArea
                anchors.fill: parent
                hoverEnabled: true
                cursorShape: Qt.PointingHandCursor
                onClicked: root.browserState.close()
            }
        }

        Text {
            objectName: "episodeBrowserTitle"
            anchors.left: back.right
            anchors.leftMargin: 14
            anchors.right: chip.left
            anchors.rightMargin: 14
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: root.browserState ? root.browserState.title : ""
            elide: Text.ElideRight
            maximumLineCount: 1
            font.family: "RobotoMono"
            font.pixelSize: 16
            color: Qt.rgba(1, 1, 1, 0.55)
        }

        Rectangle {
            id: chip
            objectName: "seasonChip"
            readonly property bool opens: root.browserState ? root.browserState.chipOpensOverlay : false
            anchors.right: parent.right
            height: 46
            width: chipRow.implicitWidth + 36
            radius: 23
            color: Qt.rgba(1, 1, 1, chipArea.containsMouse && opens ? 0.16 : 0.1)

            Row {
                id: chipRow
                anchors.centerIn: parent
                spacing: 8

                Text {
                    objectName: "seasonChipText"
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: root.browserState ? root.browserState.chipText : ""
                    font.family: "RobotoMono"
                    font.pixelSize: 15
                    font.weight: Font.DemiBold
                    color: "white"
                }
                AppIcon {
                    objectName: "seasonChipChevron"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: chip.opens
                    icon: "chevron-down"
                    size: 16
                    strokeWidth: 2.2
                    color: "white"
                }
            }
            MouseArea {
                id: chipArea
                anchors.fill: parent
                enabled: chip.opens
                hoverEnabled: true
                cursorShape: chip.opens ? Qt.PointingHandCursor : Qt.ArrowCursor
                onClicked: root.browserState.pickSeason()
            }
        }
    }

    Item {
        id: rail
        objectName: "seasonRail"
        visible: root.browserState ? root.browserState.showRail : false
        anchors.left: parent.left
        anchors.top: header.bottom
        anchors.topMargin: 20
        anchors.bottom: parent.bottom
        width: visible ? 180 : 0

        Rectangle {
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.bottom: parent.bottom
            width: 1
            color: Qt.rgba(1, 1, 1, 0.12)
        }

        Column {
            anchors.fill: parent
            anchors.leftMargin: 12
            anchors.rightMargin: 12
            spacing: 4

            Text {
                text: "Seasons"
                leftPadding: 8
                bottomPadding: 8
                font.family: "RobotoMono"
                font.pixelSize: 13
                font.weight: Font.DemiBold
                color: Qt.rgba(1, 1, 1, 0.5)
            }

            Repeater {
                model: root.browserState ? root.browserState.railRows : []
                delegate: Rectangle {
                    required property var modelData
                    required property int index
                    objectName: "railRow" + index
                    width: parent.width
                    height: Math.max(38, rowText.implicitHeight + 16)
                    radius: 10
                    color: modelData.selected ? Qt.rgba(1, 1, 1, 0.16)
                                              : rowArea.containsMouse ? Qt.rgba(1, 1, 1, 0.07) : "transparent"

                    Text {
                        id: rowText
                        anchors.verticalCenter: parent.verticalCenter
                        x: 10
                        width: parent.width - 20
                        textFormat: Text.PlainText
                        text: modelData.label
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.family: "RobotoMono"
                        font.pixelSize: 14
                        font.bold: modelData.selected
                        color: "white"
                    }
                    MouseArea {
                        id: rowArea
                        anchors.fill: parent
                        hoverEnabled: true
                        cursorShape: Qt.PointingHandCursor
                        onClicked: root.browserState.showSeasonAt(index)
                    }
                }
            }
        }
    }

    Item {
        id: pane
        objectName: "episodePane"
        anchors.left: rail.right
        anchors.right: parent.right
        anchors.top: header.bottom
        anchors.topMargin: 20
        anchors.bottom: parent.bottom
        readonly property string state_: root.browserState ? root.browserState.paneState : "loading"

        BusySpinner {
            objectName: "episodeSpinner"
            anchors.centerIn: parent
            size: 28
            visible: pane.state_ === "loading"
        }

        Text {
            objectName: "episodePaneMessage"
            anchors.centerIn: parent
            visible: pane.state_ === "empty" || pane.state_ === "failed"
            text: pane.state_ === "failed" ? "Could not load this season."
                                           : "This season has no episodes to stream yet."
            font.family: "RobotoMono"
            font.pixelSize: 15
            color: Qt.rgba(1, 1, 1, 0.7)
        }

        // The grid starts 20 pixels in and runs to 20 pixels short of the
        // right edge, less the last column's 22-pixel gap.
        Loader {
            id: paneLoader
            x: root.wide ? 20 : 0
            width: root.wide ? pane.width - 18 : pane.width
            height: pane.height
            active: pane.state_ === "cards"
            sourceComponent: root.wide ? gridComponent : rowComponent
        }
    }

    Component {
        id: gridComponent

        // Each cell holds a card and the 22-pixel gap after it.
        GridView {
            id: grid
            objectName: "episodeGrid"
            readonly property real available: width - 22
            readonly property int columnCount: Math.max(2, Math.floor((available + 22) / 342))
            topMargin: 4
            bottomMargin: 28
            cellWidth: Math.floor((available + 22) / columnCount * 100) / 100
            cellHeight: 276
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // A count, not the cards: progress and metadata that arrive later
            // change the cards in place, and the list keeps its place (a new
            // list of cards would make the view start over at the top).
            model: root.browserState ? root.browserState.cards.length : 0
            onColumnCountChanged: if (root.browserState) root.browserState.columns = columnCount
            Component.onCompleted: if (root.browserState) root.browserState.columns = columnCount

            // The offset from the top, padding included.
            readonly property real scrollOffset: contentY + topMargin
            function jumpTo(offset) {
                const extent = Math.max(0, contentHeight + topMargin + bottomMargin - height)
                contentY = -topMargin + Math.max(0, Math.min(offset, extent))
            }

            delegate: Item {
                required property int index
                readonly property var card: (root.browserState ? root.browserState.cards[index] : undefined) || ({})
                width: grid.cellWidth
                height: grid.cellHeight

                EpisodeCard {
                    objectName: "episodeCard" + index
                    width: parent.width - 22
                    height: 252
                    modelData: parent.card
                    index: parent.index
                    framed: true
                    downloadsAvailable: root.browserState.downloadsAvailable
                    onPicked: root.browserState.pickEpisode(index)
                    onDownloadTapped: root.browserState.download(index)
                }
            }
        }
    }

    Component {
        id: rowComponent

        ListView {
            id: row
            objectName: "episodeRow"
            orientation: ListView.Horizontal
            leftMargin: 20
            rightMargin: 20
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            // A count, not the cards: progress and metadata that arrive later
            // change the cards in place, and the list keeps its place (a new
            // list of cards would make the view start over at the top).
            model: root.browserState ? root.browserState.cards.length : 0

            readonly property real scrollOffset: contentX + leftMargin
            function jumpTo(offset) {
                const extent = Math.max(0, contentWidth + leftMargin + rightMargin - width)
                contentX = -leftMargin + Math.max(0, Math.min(offset, extent))
            }

            delegate: Item {
                required property int index
                readonly property var card: (root.browserState ? root.browserState.cards[index] : undefined) || ({})
                width: 342
                height: Math.min(row.height, 300)

                EpisodeCard {
                    objectName: "episodeCard" + index
                    width: 320
                    height: parent.height
                    modelData: parent.card
                    index: parent.index
                    framed: false
                    downloadsAvailable: root.browserState.downloadsAvailable
                    onPicked: root.browserState.pickEpisode(index)
                    onDownloadTapped: root.browserState.download(index)
                }
            }
        }
    }
}
