import QtQuick
import Quorvane

// "Public lists": the first lists (five more per "Show more") and "Show all
// <n>", which opens every list on a page of its own.
ProfileCardFrame {
    id: card
    objectName: "profilePublicLists"
    property UserProfileScreenState profile: null
    Column {
        width: parent.width
        spacing: 16
        Item {
            width: parent.width
            height: Math.max(heading.height, total.height)
            ProfileSectionHeading {
                id: heading
                width: parent.width - total.width - 12
                title: "Public lists"
                eyebrow: "COLLECTIONS"
            }
            ProfileChip {
                id: total
                objectName: "listsTotalChip"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                strong: true
                label: card.profile ? String(card.profile.listsTotal) : "0"
            }
        }
        ProfileListGrid {
            objectName: "profileListsGrid"
            width: parent.width
            lists: card.profile ? card.profile.shownLists : []
            openList: function (id, from) { card.profile.openList(id, from) }
        }
        Row {
            objectName: "listsButtons"
            visible: card.profile && card.profile.shownLists.length < card.profile.listsTotal
            width: parent.width
            spacing: 12
            ProfileMoreButton {
                objectName: "listsShowMore"
                width: (parent.width - 12) / 2
                label: "Show more"
                action: function () { card.profile.showMoreLists() }
            }
            ProfileMoreButton {
                objectName: "listsShowAll"
                width: (parent.width - 12) / 2
                primary: true
                label: "Show all " + (card.profile ? card.profile.listsTotal : 0)
                action: function () { card.profile.showAllLists() }
            }
        }
    }
}
