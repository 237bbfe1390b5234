import QtQuick
import Quorvane

// A user's public profile: the back row, the header with the follow
// button, then (as they come) the counts, recently watched titles, latest
// reviews and public lists. While the profile loads, the header shows what
// the opener knew; a failed load shows one line.
Item {
    id: page
    objectName: "userProfileScreen"
    readonly property alias profileState: ps

    UserProfileScreenState {
        id: ps
        view: page
    }

    Flickable {
        id: scroller
        objectName: "profileScroller"
        anchors.fill: parent
        contentWidth: width
        // Always scrollable, with a bounce.
        contentHeight: Math.max(column.height + 40, height + 1)
        boundsBehavior: Flickable.DragAndOvershootBounds
        flickableDirection: Flickable.VerticalFlick

        Column {
            id: column
            objectName: "profileColumn"
            width: Math.min(scroller.width - 40, 1100)
            x: (scroller.width - width) / 2
            spacing: 16

            BackRow { x: -16; width: parent.width + 16 }

            Text {
                objectName: "profileFailed"
                visible: ps.failed
                width: parent.width
                topPadding: 40
                horizontalAlignment: Text.AlignHCenter
                text: "Couldn't load this profile."
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(14).font
            }
            ProfileHeader {
                visible: !ps.failed
                profile: ps
            }
            ProfileStatsGrid {
                visible: !ps.failed && ps.statsLoaded
                cells: ps.statCells
            }
            ProfileRecentlyWatched {
                visible: !ps.failed && ps.recent.length > 0
                items: ps.recent
                profile: ps
            }
            ProfileReviews {
                visible: !ps.failed && ps.reviews.length > 0
                reviews: ps.reviews
                profile: ps
            }
            ProfilePublicLists {
                visible: !ps.failed && ps.listsTotal > 0
                profile: ps
            }
        }
    }
}
