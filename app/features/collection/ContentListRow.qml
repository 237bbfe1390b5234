import QtQuick
import Quorvane

// One title as a row of a title list: rank, poster, title, meta line, update
// note, plot, rating and four round actions (stream, download, watched,
// watchlist) that act in place through PosterActionsState. A tap elsewhere on
// the row calls `open`. `dimmed` draws picture and marks desaturated.
Tactile {
    id: row
    objectName: "contentListRow"

    // The title (an ApiContent). (Not "content": that is Tactile's default property.)
    property var entry
    property var rank: undefined          // 1-based integer or undefined
    property var remove: null             // the remove action, or null
    property var open: null
    property bool dimmed: false
    readonly property bool ranked: rank !== undefined && rank !== null
    readonly property var contentId: entry ? entry.contentId : 0
    readonly property bool hasId: contentId !== 0
    readonly property color amber: row.dimmed ? DesaturatedImages.color(AppColors.accent) : AppColors.accent
    readonly property color noteAmber: row.dimmed ? DesaturatedImages.color("#FBBF24") : "#FBBF24"
    readonly property var posterRef: entry && entry.posterUrl.length > 0
        ? CdnImages.cdnRef(entry.posterUrl, 320, 64 * Screen.devicePixelRatio) : null
    readonly property alias actions: acts

    width: parent ? parent.width : 0
    height: Math.max(posterBox.height, column.implicitHeight) + 24
    pressedScale: 0.985
    tap: function () { if (row.open) row.open() }
    // Lines left empty (no note or plot, or a row not yet given its title)
    // would keep every scroll step walking the whole row (see
    // quiet_texts.h).
    Component.onCompleted: QuietTexts.settle(row)
    Accessible.role: Accessible.Button
    Accessible.name: entry ? entry.title : ""

    PosterActionsState {
        id: acts
        view: row
        contentId: row.hasId ? row.entry.contentId : 0
        contentType: row.entry ? row.entry.contentType : ""
        title: row.entry ? row.entry.title : ""
        posterUrl: row.entry ? row.entry.posterUrl : ""
        runtimeMinutes: row.entry ? row.entry.runtimeMinutes : undefined
    }

    Rectangle {
        y: row.height - 1
        width: row.width; height: 1
        color: AppColors.alpha(AppColors.outline, 0.6)
    }

    Text {
        objectName: "rowRank"
        visible: row.ranked
        y: 12
        width: 20
        horizontalAlignment: Text.AlignHCenter
        text: row.ranked ? String(row.rank) : ""
        maximumLineCount: 1
        color: AppColors.alpha(AppColors.muted, 0.5)
        font: AppTypography.headStyle(14).font
    }

    Item {
        id: posterBox
        x: row.ranked ? 32 : 0
        y: 12
        width: 64
        height: 64 / 0.6818181818181818
        Rectangle {
            anchors.fill: parent
            radius: 10
            color: AppColors.placeholder
        }
        RoundedPicture {
            objectName: "rowPicture"
            anchors.fill: parent
            radius: 10
            source: row.posterRef ? (row.dimmed ? DesaturatedImages.source(row.posterRef.source) : row.posterRef.source) : ""
            decodeWidth: row.posterRef ? row.posterRef.decodeWidth : 0
        }
        RemoveBadge {
            visible: row.remove !== null
            x: parent.width - width + 6
            y: -6
            tap: function () { if (row.remove) row.remove() }
        }
    }

    Column {
        id: column
        x: posterBox.x + 64 + 12
        y: 12
        width: row.width - x
        Text {
            objectName: "rowTitle"
            width: parent.width
            text: row.entry ? row.entry.title : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            color: AppColors.text
            font: AppTypography.headStyle(15, {weight: 600}).font
        }
        Item { width: 1; height: 4 }
        Text {
            objectName: "rowMeta"
            width: parent.width
            text: row.entry ? CollectionFormat.rowMeta(row.entry) : ""
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            color: AppColors.muted
            font: AppTypography.bodyStyle(12, {weight: 500}).font
        }
        Item { width: 1; height: 4; visible: note.visible }
        Text {
            id: note
            objectName: "rowNote"
            visible: text.length > 0
            width: parent.width
            text: row.entry ? row.entry.updateNote : ""
            textFormat: Text.PlainText
            maximumLineCount: 1
            elide: Text.ElideRight
            color: row.noteAmber
            font: AppTypography.bodyStyle(12, {weight: 600}).font
        }
        Item { width: 1; height: 6; visible: plot.visible }
        Text {
            id: plot
            objectName: "rowPlot"
            visible: text.length > 0
            width: parent.width
            text: row.entry ? row.entry.plotSummary : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            lineHeight: 1.5
            color: AppColors.muted
            font: AppTypography.bodyStyle(13).font
        }
        Item { width: 1; height: 8 }
        Item {
            width: parent.width
            height: Math.max(ratingRow.implicitHeight, actionRow.visible ? 36 : 0)
            Row {
                id: ratingRow
                objectName: "rowRating"
                visible: row.entry ? row.entry.rating.length > 0 : false
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                AppIcon {
                    objectName: "rowStar"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 13
                    color: row.amber
                    icon: [["path", {d: "M12 3L14.8 8.9L21 9.6L16.4 13.9L17.6 20.1L12 17L6.4 20.1L7.6 13.9L3 9.6L9.2 8.9Z", fill: "currentColor"}]]
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.entry ? row.entry.rating : ""
                    textFormat: Text.PlainText
                    color: AppColors.text
                    font: AppTypography.bodyStyle(13, {weight: 600}).font
                }
                Item { width: 2; height: 1; visible: votesText.visible }
                Text {
                    id: votesText
                    objectName: "rowVotes"
                    visible: !row.ranked && text.length > 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: row.entry ? CollectionFormat.votes(row.entry) : ""
                    color: AppColors.alpha(AppColors.muted, 0.7)
                    font: AppTypography.bodyStyle(12).font
                }
            }
            Row {
                id: actionRow
                objectName: "rowActions"
                visible: row.hasId
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 6
                RowActionButton {
                    objectName: "rowStream"
                    label: "Stream"
                    active: true
                    busy: acts.streaming
                    tint: row.amber
                    icon: [["circle", {cx: "12", cy: "12", r: "9", stroke: "currentColor"}],
                           ["path", {d: "M10 8.5L15.5 12L10 15.5Z", stroke: "currentColor"}]]
                    tap: function () { acts.play() }
                }
                RowActionButton {
                    objectName: "rowDownload"
                    label: "Download"
                    icon: [["path", {d: "M12 4V14M8 10L12 14L16 10M4 15V19H20V15", stroke: "currentColor"}]]
                    tap: function () { acts.download() }
                }
                TogglePop {
                    value: acts.watched
                    amount: 0.09
                    duration: 220
                    width: 36; height: 36
                    RowActionButton {
                        objectName: "rowWatched"
                        label: acts.watched ? "Watched" : "Mark as watched"
                        active: acts.watched
                        tint: row.dimmed ? DesaturatedImages.color("#2DD4BF") : "#2DD4BF"
                        activeTint: row.dimmed ? DesaturatedImages.color("#5EEAD4") : "#5EEAD4"
                        icon: [["path", {d: "M3 12S7 6 12 6S21 12 21 12S17 18 12 18S3 12 3 12Z", stroke: "currentColor"}],
                               ["circle", {cx: "12", cy: "12", r: "3", stroke: "currentColor"}]]
                        tap: function () { acts.toggleWatched() }
                    }
                }
                TogglePop {
                    value: acts.inWatchlist
                    amount: 0.09
                    duration: 220
                    width: 36; height: 36
                    RowActionButton {
                        objectName: "rowWatchlist"
                        label: acts.inWatchlist ? "Remove from watchlist" : "Add to watchlist"
                        active: acts.inWatchlist
                        tint: row.amber
                        icon: acts.inWatchlist
                              ? [["path", {d: "M6 3H18V21L12 17L6 21Z", stroke: "currentColor"}], ["path", {d: "M9 10L11 12L15 8", stroke: "currentColor"}]]
                              : [["path", {d: "M6 3H18V21L12 17L6 21Z", stroke: "currentColor"}], ["path", {d: "M12 7V13M9 10H15", stroke: "currentColor"}]]
                        tap: function () { acts.toggleWatchlist() }
                    }
                }
            }
        }
    }

    component RowActionButton: Tactile {
        id: button
        property var icon
        property string label
        property bool active: false
        property bool busy: false
        property var tint: undefined
        property var activeTint: undefined
        readonly property bool tinted: active && tint !== undefined
        readonly property color iconColor: tinted ? (activeTint !== undefined ? activeTint : tint) : AppColors.text
        width: 36; height: 36
        pressedScale: 0.9
        Accessible.role: Accessible.Button
        Accessible.name: label
        Accessible.checkable: true
        Accessible.checked: active
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: button.tinted ? AppColors.alpha(button.tint, 0.15) : "transparent"
            border.width: 1
            border.color: button.tinted ? AppColors.alpha(button.tint, 0.45) : AppColors.outline
            Behavior on color { ColorAnimation { duration: 160; easing.type: Easing.OutCubic } }
        }
        AppIcon {
            visible: !button.busy
            anchors.centerIn: parent
            size: 16; strokeWidth: 1.8
            color: button.iconColor
            icon: button.icon
        }
        BusySpinner {
            objectName: button.objectName + "Spinner"
            visible: button.busy
            anchors.centerIn: parent
            size: 16; strokeWidth: 1.8
            color: button.iconColor
        }
    }
}
