import QtQuick
import Quorvane

// "More like this": a grid of similar titles; each opens its own page.
Item {
    id: root
    objectName: "moreLikeThis"
    property var state
    readonly property var items: state ? state.similar : []
    readonly property int columns: DetailLayout.similarColumns(width)
    readonly property real cardWidth: (width - (columns - 1) * 16) / columns

    height: !state || !state.similarLoaded ? skeleton.height : (items.length > 0 ? column.height : 0)
    visible: height > 0

    SimilarGridSkeleton {
        id: skeleton
        width: root.width
        visible: !!root.state && !root.state.similarLoaded
    }
    Column {
        id: column
        visible: !!root.state && root.state.similarLoaded && root.items.length > 0
        width: root.width
        Row {
            spacing: 8
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 4
                height: 20
                radius: 2
                color: AppColors.text
            }
            Text {
                text: "More like this"
                color: AppColors.text
                font.pixelSize: 18
                font.weight: Font.Bold
                font.letterSpacing: -0.4
            }
        }
        Item { width: 1; height: 24 }
        Grid {
            columns: root.columns
            columnSpacing: 16
            rowSpacing: 20
            Repeater {
                model: root.items
                delegate: ContentCard {
                    objectName: "similarCard"
                    width: root.cardWidth
                    title: modelData.title
                    posterUrl: modelData.posterUrl
                    contentId: modelData.contentId
                    contentType: modelData.contentType
                    rating: modelData.ratingText
                    year: modelData.year
                    onTapped: root.state.openSimilar(index)
                }
            }
        }
    }
}
