import QtQuick
import Quorvane

// The visible reviews as plain rows with "Show more". The full block (rating
// summary, writing a review, votes and replies) comes with the reviews.
Column {
    id: root
    objectName: "reviewsBlock"
    property var items: []
    property bool hasMore
    property bool loadingMore
    signal more()

    spacing: 12

    Text {
        visible: root.items.length === 0
        text: "No reviews yet."
        color: AppColors.muted
        font.pixelSize: 14
    }
    Repeater {
        model: root.items
        delegate: Rectangle {
            objectName: "reviewRow"
            width: root.width
            height: rowColumn.height + 24
            radius: 16
            color: AppColors.surface
            Column {
                id: rowColumn
                x: 14
                y: 12
                width: parent.width - 28
                spacing: 6
                Row {
                    spacing: 8
                    Text {
                        text: modelData.authorName
                        textFormat: Text.PlainText
                        color: AppColors.text
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                    Text {
                        text: [modelData.ratingText, modelData.dateText].filter(function (t) { return t.length > 0 }).join("  ·  ")
                        textFormat: Text.PlainText
                        color: AppColors.muted
                        font.pixelSize: 12
                        anchors.baseline: parent.children[0].baseline
                    }
                }
                Text {
                    width: parent.width
                    text: modelData.hasSpoilers ? "Contains spoilers" : modelData.body
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Qt.rgba(1, 1, 1, modelData.hasSpoilers ? 0.5 : 0.85)
                    font.pixelSize: 14
                    lineHeight: 1.4
                }
            }
        }
    }
    Tactile {
        objectName: "reviewsShowMore"
        visible: root.hasMore
        width: moreText.implicitWidth + 28
        height: 36
        tap: root.loadingMore ? null : function () { root.more() }
        Accessible.role: Accessible.Button
        Accessible.name: "Show more"
        Rectangle {
            width: parent.width
            height: 36
            radius: 18
            color: Qt.rgba(1, 1, 1, 0.06)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.12)
            Text {
                id: moreText
                anchors.centerIn: parent
                text: root.loadingMore ? "Loading…" : "Show more"
                color: AppColors.text
                font.pixelSize: 13
                font.weight: Font.Medium
            }
        }
    }
}
