import QtQuick
import Quorvane

// "Recent reviews": one row per review, each opening its title.
ProfileCardFrame {
    id: card
    objectName: "profileReviews"
    property var reviews: []
    property UserProfileScreenState profile: null
    property real pixelRatio: Screen.devicePixelRatio
    Column {
        width: parent.width
        spacing: 12
        ProfileSectionHeading { title: "Recent reviews" }
        Repeater {
            model: card.reviews
            Tactile {
                id: row
                required property var modelData
                objectName: "profileReviewRow"
                width: parent.width
                height: Math.max(line.height, modelData.hasPoster ? 54 : 0) + 12
                pressedScale: 0.99
                tap: function () { if (card.profile) card.profile.openTitle(row.modelData.contentId, row) }
                Accessible.role: Accessible.Button
                Accessible.name: modelData.title
                Rectangle {
                    id: thumb
                    visible: row.modelData.hasPoster
                    y: 6
                    width: 38; height: 54; radius: 6
                    color: AppColors.placeholder
                    RoundedPicture {
                        objectName: "reviewPoster"
                        anchors.fill: parent
                        radius: 6
                        readonly property int pixels: Math.round(38 * card.pixelRatio)
                        visible: row.modelData.poster.length > 0
                        cornerColor: AppColors.surface
                        source: visible ? CdnImages.source(CdnImages.cdnImage(row.modelData.poster, pixels), pixels) : ""
                        decodeWidth: pixels
                    }
                }
                Column {
                    id: line
                    x: thumb.visible ? 50 : 0
                    y: 6
                    width: parent.width - x
                    spacing: 5
                    Row {
                        width: parent.width
                        spacing: 8
                        Text {
                            objectName: "reviewTitle"
                            width: Math.min(implicitWidth, parent.width - (kind.visible ? kind.implicitWidth + 8 : 0))
                            text: row.modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: AppColors.text
                            font: AppTypography.bodyStyle(14.5, {weight: 700}).font
                        }
                        Text {
                            id: kind
                            objectName: "reviewType"
                            visible: text.length > 0
                            anchors.baseline: parent.children[0].baseline
                            text: row.modelData.typeLabel
                            textFormat: Text.PlainText
                            color: AppColors.muted
                            font: AppTypography.bodyStyle(12).font
                        }
                    }
                    ProfileStars {
                        objectName: "reviewStars"
                        visible: row.modelData.stars.length > 0
                        kinds: row.modelData.stars
                    }
                    Text {
                        objectName: "reviewBody"
                        visible: text.length > 0
                        width: parent.width
                        text: row.modelData.body
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 3
                        elide: Text.ElideRight
                        color: AppColors.text
                        font: AppTypography.bodyStyle(13.5).font
                    }
                    Row {
                        objectName: "reviewFooter"
                        spacing: 5
                        height: Math.max(14, implicitHeight)
                        AppIcon {
                            visible: row.modelData.score.length > 0
                            anchors.verticalCenter: parent.verticalCenter
                            size: 13; strokeWidth: 2; color: AppColors.muted
                            icon: [["path", {d: "M6 15l6-6 6 6", stroke: "currentColor", strokeLinecap: "round", strokeLinejoin: "round"}]]
                        }
                        Text {
                            objectName: "reviewScore"
                            visible: text.length > 0
                            text: row.modelData.score
                            textFormat: Text.PlainText
                            color: AppColors.muted
                            font: AppTypography.bodyStyle(12).font
                        }
                        Item { visible: row.modelData.score.length > 0 && row.modelData.dateLabel.length > 0; width: 6; height: 1 }
                        Text {
                            objectName: "reviewDate"
                            visible: text.length > 0
                            text: row.modelData.dateLabel
                            textFormat: Text.PlainText
                            color: AppColors.muted
                            font: AppTypography.bodyStyle(12).font
                        }
                    }
                }
            }
        }
    }
}
