import QtQuick
import Quorvane

// The six counts in two rows of three, hairlines between them; a placeholder
// block stands for each number until the stats are known.
Rectangle {
    id: strip
    objectName: "meStatStrip"

    property MeScreenState meState: null
    readonly property var tiles: meState ? [
        {name: "statWatched", label: "Watched", value: meState.watchedCount},
        {name: "statThisYear", label: "This year", value: meState.thisYearCount},
        {name: "statWatchlist", label: "Watchlist", value: meState.watchlistCount},
        {name: "statLiked", label: "Liked", value: meState.likedCount},
        {name: "statLists", label: "Lists", value: meState.listsCount},
        {name: "statReviews", label: "Reviews", value: meState.reviewsCount}
    ] : []

    implicitHeight: 2 * 76 + 1
    radius: 20
    color: AppColors.surface
    border.width: 1
    border.color: AppColors.outline

    Grid {
        x: 0
        y: 0
        columns: 3
        Repeater {
            model: strip.tiles
            Item {
                required property var modelData
                required property int index
                width: strip.width / 3
                height: 76
                Column {
                    anchors.centerIn: parent
                    width: parent.width - 16
                    spacing: 6
                    Item {
                        width: parent.width
                        height: 26
                        Text {
                            objectName: modelData.name
                            anchors.centerIn: parent
                            visible: strip.meState && strip.meState.statsLoaded
                            text: String(modelData.value)
                            textFormat: Text.PlainText
                            color: AppColors.text
                            font: AppTypography.headStyle(22, {weight: 700}).font
                        }
                        Skeleton {
                            objectName: "statPlaceholder"
                            anchors.centerIn: parent
                            visible: !(strip.meState && strip.meState.statsLoaded)
                            width: 28; height: 20; radius: 6
                        }
                    }
                    Text {
                        width: parent.width
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.label.toUpperCase()
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: AppColors.muted
                        font: AppTypography.headStyle(10.5, {weight: 600, letterSpacing: 1.1}).font
                    }
                }
                // Hairlines: right of the first two columns, under the first row.
                Rectangle {
                    visible: index % 3 !== 2
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: 1; height: parent.height - 28
                    color: AppColors.outline
                }
                Rectangle {
                    visible: index < 3
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: parent.width - 24; height: 1
                    color: AppColors.outline
                }
            }
        }
    }
}
