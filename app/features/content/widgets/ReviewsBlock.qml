import QtQuick
import QtQuick.Controls
import Quorvane

// The reviews section's body: the rating summary, the user's rate card and
// composer, then the sort tabs, the review cards and "Show more".
Column {
    id: root
    objectName: "reviewsBlock"
    property alias contentId: blockState.contentId
    property alias summary: blockState.summary
    property alias myReview: blockState.myReview
    property alias title: blockState.title
    property alias items: blockState.items
    readonly property alias blockState: blockState
    property int sort: 0
    property bool hasMore
    property bool loadingMore
    signal changed()
    signal sortRequested(int sort)
    signal more()

    ReviewsBlockState {
        id: blockState
        view: root
        onChanged: root.changed()
    }

    // Ratings unit.
    Item {
        visible: blockState.showRatingsUnit
        width: root.width
        height: visible ? unit.height + 20 : 0
        Loader {
            id: unit
            sourceComponent: blockState.showHistogram ? histogram : averageRow
        }
    }
    Component {
        id: histogram
        Row {
            objectName: "reviewsHistogram"
            spacing: 12
            Column {
                spacing: 4
                Row {
                    id: bars
                    width: Math.min(240, Math.min(380, root.width) - 100)
                    height: 52
                    spacing: 1
                    Repeater {
                        model: blockState.barHeights
                        Rectangle {
                            required property var modelData
                            anchors.bottom: parent.bottom
                            width: (bars.width - 9) / 10
                            height: modelData
                            radius: 1.5
                            color: Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.4)
                        }
                    }
                }
                Item {
                    width: bars.width
                    height: 14
                    Text { text: "★"; color: AppColors.muted; font.pixelSize: 11 }
                    Text { anchors.right: parent.right; text: "★★★★★"; color: AppColors.muted; font.pixelSize: 11 }
                }
            }
            Column {
                Text {
                    text: blockState.averageText
                    color: AppColors.text
                    font: AppTypography.headStyle(34).font
                }
                Text {
                    text: blockState.ratingsText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
            }
        }
    }
    Component {
        id: averageRow
        Row {
            objectName: "reviewsAverageRow"
            spacing: 8
            StarRating {
                size: 14
                value: blockState.average
                anchors.verticalCenter: parent.verticalCenter
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: blockState.averageRowText
                color: AppColors.muted
                font: AppTypography.bodyStyle(13).font
            }
        }
    }

    // Rate card.
    Rectangle {
        objectName: "rateCard"
        width: root.width
        height: rateColumn.height + 32
        radius: 18
        color: AppColors.surface
        Column {
            id: rateColumn
            x: 16
            y: 16
            width: parent.width - 32
            Text {
                objectName: "rateHeading"
                text: blockState.rateHeading
                color: AppColors.text
                font: AppTypography.bodyStyle(15, {weight: 600}).font
            }
            Item { width: 1; height: 16 }
            StarRating {
                objectName: "rateStars"
                anchors.horizontalCenter: parent.horizontalCenter
                size: Math.max(36, Math.min(64, (rateColumn.width - 32) / 5))
                value: blockState.rating === undefined ? 0 : blockState.rating / 2
                rateable: true
                busy: blockState.busy
                onRate: function (step) { blockState.rate(step) }
            }
            Text {
                objectName: "rateValue"
                width: parent.width
                height: 24
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                text: blockState.ratingText
                color: AppColors.text
                font: AppTypography.bodyStyle(15, {weight: 600}).font
            }
            Item {
                width: parent.width
                height: 20
                Tactile {
                    objectName: "removeRating"
                    visible: blockState.rating !== undefined
                    anchors.horizontalCenter: parent.horizontalCenter
                    width: removeRow.width
                    height: 20
                    opacity: blockState.canRemoveRating ? 1 : 0.5
                    tap: function () { blockState.removeRating() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Remove rating"
                    Row {
                        id: removeRow
                        spacing: 4
                        AppIcon { size: 14; color: AppColors.muted; icon: "close"; anchors.verticalCenter: parent.verticalCenter }
                        Text {
                            text: "Remove rating"
                            color: AppColors.muted
                            font: AppTypography.bodyStyle(13).font
                            anchors.verticalCenter: parent.verticalCenter
                        }
                    }
                }
            }
        }
    }
    Item { width: 1; height: 12 }

    // Composer.
    Rectangle {
        objectName: "composer"
        width: root.width
        height: composerColumn.height + 28
        radius: 18
        color: AppColors.surface
        Column {
            id: composerColumn
            x: 14
            y: 14
            width: parent.width - 28
            ScrollView {
                id: composerScroll
                width: parent.width
                readonly property real lineHeight: Math.ceil(composerField.font.pixelSize * 1.45)
                height: Math.max(3 * lineHeight, Math.min(5 * lineHeight, composerField.implicitHeight)) + 8
                TextArea {
                    id: composerField
                    objectName: "composerField"
                    placeholderText: "Share a thought.."
                    placeholderTextColor: AppColors.muted
                    color: AppColors.text
                    wrapMode: TextEdit.Wrap
                    textFormat: TextEdit.PlainText
                    font: AppTypography.bodyStyle(15).font
                    background: null
                    padding: 2
                    text: blockState.text
                    onTextChanged: {
                        if (text === blockState.text)
                            return
                        const kept = blockState.editText(text)
                        if (kept !== text) {
                            const at = Math.min(cursorPosition, kept.length)
                            text = kept
                            cursorPosition = at
                        }
                    }
                }
            }
            Item { width: 1; height: 4 }
            Row {
                anchors.right: parent.right
                spacing: 0
                Text {
                    objectName: "composerMore"
                    visible: blockState.moreToPost.length > 0
                    text: blockState.moreToPost + " · "
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
                Text {
                    objectName: "composerCount"
                    text: blockState.countText
                    color: blockState.countAccent ? AppColors.accent : AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
            }
            Item { width: 1; height: 12 }
            Item {
                width: parent.width
                height: 36
                Row {
                    objectName: "spoilerToggle"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - postButton.width - 12
                    spacing: 8
                    TapHandler { onTapped: blockState.toggleSpoiler() }
                    Rectangle {
                        width: 16; height: 16; radius: 4
                        anchors.verticalCenter: parent.verticalCenter
                        color: blockState.spoiler ? AppColors.accent : "transparent"
                        border.width: blockState.spoiler ? 0 : 1.5
                        border.color: AppColors.muted
                        AppIcon {
                            anchors.centerIn: parent
                            visible: blockState.spoiler
                            size: 12; strokeWidth: 2.4; color: "white"
                            icon: [["path", {d: "M5 12.5L10 17.5L19 7.5", stroke: "currentColor"}]]
                        }
                    }
                    Text {
                        width: parent.width - 24
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Contains spoilers"
                        elide: Text.ElideRight
                        color: AppColors.text
                        font: AppTypography.bodyStyle(13).font
                    }
                }
                Tactile {
                    id: postButton
                    objectName: "postReview"
                    anchors.right: parent.right
                    width: 120
                    height: 36
                    opacity: blockState.canPost ? 1 : 0.4
                    tap: function () { blockState.post() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Post review"
                    Rectangle {
                        width: 120; height: 36; radius: 18
                        color: AppColors.accent
                        Text {
                            visible: !blockState.posting
                            anchors.centerIn: parent
                            text: "Post review"
                            color: "white"
                            font: AppTypography.bodyStyle(13, {weight: 600}).font
                        }
                        BusySpinner { visible: blockState.posting; anchors.centerIn: parent; size: 16; color: "white" }
                    }
                }
            }
        }
    }

    // Tabs, cards, "Show more".
    Column {
        visible: blockState.cards.length > 0
        width: root.width
        Item { width: 1; height: 24 }
        ReviewSortTabs {
            sort: root.sort
            onSortRequested: function (s) { root.sortRequested(s) }
        }
        Item { width: 1; height: 16 }
        Column {
            id: cardColumn
            width: root.width
            spacing: 12
            // The band of this column (in its own coordinates) worth drawing:
            // what the scrolling view shows and 200 more each side, in steps
            // of 400 so that the cards' bindings move only now and then.
            // Outside any scrolling view everything is drawn.
            property Item scroller: null
            property real drawTop: -1e9
            property real drawBottom: 1e9
            function findScroller() {
                for (let p = root.parent; p; p = p.parent) {
                    if (p.contentY !== undefined && p.contentItem !== undefined && p.flicking !== undefined)
                        return p
                }
                return null
            }
            function updateBand() {
                if (!scroller) {
                    drawTop = -1e9
                    drawBottom = 1e9
                    return
                }
                const top = -cardColumn.mapToItem(scroller, 0, 0).y
                drawTop = Math.floor((top - 200) / 400) * 400
                drawBottom = Math.ceil((top + scroller.height + 200) / 400) * 400
            }
            Component.onCompleted: { scroller = findScroller(); updateBand() }
            onVisibleChanged: { scroller = findScroller(); updateBand() }
            onHeightChanged: updateBand()
            Connections {
                target: cardColumn.scroller
                function onContentYChanged() { cardColumn.updateBand() }
                function onContentHeightChanged() { cardColumn.updateBand() }
                function onHeightChanged() { cardColumn.updateBand() }
            }
            Repeater {
                model: blockState.cards
                ReviewCard {
                    required property var modelData
                    width: root.width
                    cardState: modelData
                    // A card far outside the view is not drawn (a fully
                    // transparent subtree is skipped by the renderer); it keeps
                    // its place, its focus and its state.
                    opacity: y + height >= cardColumn.drawTop && y <= cardColumn.drawBottom ? 1 : 0
                }
            }
        }
        Item { width: 1; height: 12; visible: root.hasMore }
        Tactile {
            objectName: "reviewsShowMore"
            visible: root.hasMore
            width: root.width
            height: 44
            tap: root.loadingMore ? null : function () { root.more() }
            Accessible.role: Accessible.Button
            Accessible.name: "Show more"
            Rectangle {
                width: root.width
                height: 44
                radius: 22
                color: Qt.rgba(1, 1, 1, 0.06)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.12)
                Text {
                    visible: !root.loadingMore
                    anchors.centerIn: parent
                    text: "Show more"
                    color: AppColors.text
                    font: AppTypography.bodyStyle(13, {weight: 500}).font
                }
                BusySpinner { visible: root.loadingMore; anchors.centerIn: parent; size: 16; color: AppColors.text }
            }
        }
    }
}
