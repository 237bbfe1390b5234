import QtQuick
import Quorvane

// "Recently watched": a sideways row of 92-pixel title cards.
ProfileCardFrame {
    id: card
    objectName: "profileRecent"
    property var items: []
    property UserProfileScreenState profile: null
    Column {
        width: parent.width
        spacing: 14
        ProfileSectionHeading { title: "Recently watched" }
        ListView {
            objectName: "profileRecentRow"
            width: parent.width
            height: 92 * 22 / 15 + 48
            orientation: ListView.Horizontal
            boundsBehavior: Flickable.DragAndOvershootBounds
            spacing: 12
            clip: true
            model: card.items
            delegate: ContentCard {
                id: titleCard
                required property var modelData
                objectName: "profileRecentCard"
                width: 92
                title: modelData.title
                posterUrl: modelData.posterUrl
                contentId: modelData.contentId
                contentType: modelData.contentType
                onTapped: if (card.profile) card.profile.openTitle(modelData.contentId, titleCard)
            }
        }
    }
}
