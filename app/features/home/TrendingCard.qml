import QtQuick
import Quorvane

// A compact trending card: the backdrop with its rank numeral, title,
// rating and year, and the poster actions.
Tactile {
    id: root

    property var record
    property int rank: 1
    property real pixelRatio: Screen.devicePixelRatio
    signal tapped()

    readonly property string image: record.backdropUrl.length > 0 ? record.backdropUrl : record.posterUrl
    readonly property int imagePixels: Math.round((width - 18) * pixelRatio)

    height: width * 10 / 16
    tap: function () { root.tapped() }

    Rectangle {
        anchors.fill: parent
        radius: 26
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.alpha(AppColors.text, 0.12)
    }

    Rectangle {
        id: box
        x: 8
        y: 8
        width: root.width - 16
        height: width / 1.6
        radius: 18
        color: AppColors.placeholder

        RoundedPicture {
            id: picture
            objectName: "trendingImage"
            anchors.fill: parent
            radius: 18
            cornerColor: AppColors.surface
            source: root.image.length > 0 ? HomeMetrics.backdropSource(root.image, root.imagePixels) : ""
            decodeWidth: root.imagePixels
        }
        AppIcon {
            anchors.centerIn: parent
            visible: picture.failed
            size: 26
            color: AppColors.muted
            strokeWidth: 1.6
            icon: [["rect", {x: "3.5", y: "5", width: "17", height: "14", rx: "2.5", stroke: "currentColor"}],
                   ["circle", {cx: "9", cy: "10", r: "1.6", stroke: "currentColor"}],
                   ["path", {d: "M4 17L9.5 12.5L13 15.5L16 13L20 16.5", stroke: "currentColor"}]]
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            gradient: Gradient {
                GradientStop { position: 0.0; color: "#00000000" }
                GradientStop { position: 0.55; color: "#40000000" }
                GradientStop { position: 1.0; color: "#CC000000" }
            }
        }
        PosterActions {
            anchors.fill: parent
            contentId: root.record.contentId
            contentType: root.record.contentType
            title: root.record.title
            posterUrl: root.image
            buttonSize: 28
            iconSize: 20
            playSize: 28
            playIconSize: 20
            inset: 8
            spacing: 5
            showPlay: false
            shadows: false
        }
        Row {
            x: 14
            width: parent.width - 28
            y: parent.height - 10 - height
            spacing: 10
            RankNumeral {
                objectName: "rankNumeral"
                anchors.bottom: parent.bottom
                rank: root.rank
                size: 54
                width: implicitWidth
                height: implicitHeight
            }
            Column {
                anchors.bottom: parent.bottom
                width: parent.width - x
                spacing: 5
                Text {
                    width: parent.width
                    text: root.record.title
                    textFormat: Text.PlainText
                    color: "white"
                    font: AppTypography.headStyle(16).font
                    lineHeight: 1.15
                    wrapMode: Text.Wrap
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                Row {
                    spacing: 4
                    AppIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        size: 12
                        color: "#FCD34D"
                        icon: [["path", {d: "M12 3.2L14.6 8.6L20.5 9.4L16.2 13.5L17.3 19.4L12 16.6L6.7 19.4L7.8 13.5L3.5 9.4L9.4 8.6Z", stroke: "currentColor", fill: "currentColor"}]]
                    }
                    Text {
                        objectName: "trendingFacts"
                        anchors.verticalCenter: parent.verticalCenter
                        readonly property var rating: root.record.meanRating
                        text: Number(rating === undefined || rating === null ? 0 : rating).toFixed(1) + " · " + root.record.year
                        color: Qt.rgba(1, 1, 1, 0.85)
                        font: AppTypography.bodyStyle(14, {weight: 500}).font
                    }
                }
            }
        }
    }
}
