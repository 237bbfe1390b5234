import QtQuick
import Quorvane

// The action bar: Stream, Download and (with a trailer link) Trailer, then
// the Watchlist, Watched, List, Like and Share tiles.
Column {
    id: root
    objectName: "detailActions"
    property var state
    property var record: ({})
    readonly property bool hasTrailer: !!record.hasTrailerLink
    readonly property real pillWidth: (width - (hasTrailer ? 2 : 1) * 6) / (hasTrailer ? 3 : 2)
    readonly property real tileWidth: (width - 4 * 8) / 5

    spacing: 10

    Row {
        spacing: 6
        DetailPill {
            objectName: "streamPill"
            width: root.pillWidth
            label: root.state && root.state.streaming ? "Loading" : "Stream"
            busy: !!root.state && root.state.streaming
            fill: "white"
            textColor: "black"
            glow: Qt.rgba(1, 1, 1, 0.25)
            mark: "play"
            onTapped: root.state.stream()
        }
        DetailPill {
            objectName: "downloadPill"
            width: root.pillWidth
            label: "Download"
            fill: "#E8A13A"
            textColor: AppColors.background
            glow: Qt.rgba(0.91, 0.63, 0.23, 0.3)
            mark: "tray-down"
            onTapped: root.state.download()
        }
        DetailPill {
            objectName: "trailerPill"
            visible: root.hasTrailer
            width: root.pillWidth
            label: "Trailer"
            fill: Qt.rgba(1, 1, 1, 0.08)
            border: Qt.rgba(1, 1, 1, 0.15)
            textColor: "white"
            semiBold: true
            youTubeMark: true
            onTapped: root.state.openTrailer()
        }
    }
    Row {
        spacing: 8
        DetailTile {
            objectName: "watchlistTile"
            width: root.tileWidth
            label: "Watchlist"
            icon: active ? "check" : "bookmark"
            active: !!root.state && root.state.inWatchlist
            onTapped: root.state.toggleInteraction(0)
        }
        DetailTile {
            objectName: "watchedTile"
            width: root.tileWidth
            label: "Watched"
            icon: "eye"
            active: !!root.state && root.state.watched
            activeBorder: Qt.rgba(0.61, 0.67, 0.51, 0.45)
            activeFill: Qt.rgba(0.61, 0.67, 0.51, 0.15)
            activeContent: "#E4CFA6"
            onTapped: root.state.toggleInteraction(1)
        }
        DetailTile {
            objectName: "listTile"
            width: root.tileWidth
            label: active ? "In list" : "List"
            icon: active ? "check" : "plus"
            active: !!root.state && root.state.inAnyList
            onTapped: root.state.editLists()
        }
        DetailTile {
            objectName: "likeTile"
            width: root.tileWidth
            label: "Like"
            icon: "heart"
            active: !!root.state && root.state.liked
            activeBorder: Qt.rgba(0.77, 0.31, 0.23, 0.5)
            activeFill: Qt.rgba(0.77, 0.31, 0.23, 0.18)
            onTapped: root.state.toggleInteraction(2)
        }
        DetailTile {
            objectName: "shareTile"
            width: root.tileWidth
            label: "Share"
            icon: [["path", {d: "M12 15V4M12 4L8 8M12 4L16 8", stroke: "currentColor"}],
                   ["path", {d: "M6 11V19C6 19.6 6.4 20 7 20H17C17.6 20 18 19.6 18 19V11", stroke: "currentColor"}]]
            active: false
            onTapped: root.state.share()
        }
    }
}
