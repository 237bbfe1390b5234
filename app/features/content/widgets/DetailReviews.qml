import QtQuick
import Quorvane

// The reviews section: a skeleton until the first page arrives, then the
// titled block with the review count beside the title.
Item {
    id: root
    objectName: "detailReviews"
    property var state
    property bool wide

    height: state && state.reviewsLoaded ? section.height : skeleton.height

    ReviewsSectionSkeleton {
        id: skeleton
        width: root.width
        visible: !(root.state && root.state.reviewsLoaded)
    }
    DetailSection {
        id: section
        visible: !!root.state && root.state.reviewsLoaded
        width: root.width
        title: "Reviews"
        trailing: root.state ? root.state.reviewsCountText : ""
        Item {
            width: root.wide ? Math.min(root.width, 576) : root.width
            height: block.height
            clip: true
            Behavior on height {
                enabled: !!root.state && root.state.animateReviewsSize && !AppMotion.reducedMotion
                SequentialAnimation {
                    NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
                    ScriptAction { script: root.state.clearAnimateReviewsSize() }
                }
            }
            ReviewsBlock {
                id: block
                width: parent.width
                contentId: root.state && root.state.contentId !== undefined ? root.state.contentId : 0
                title: root.state ? (root.state.record.title || root.state.title) : ""
                summary: root.state ? root.state.summaryValues : ({})
                myReview: root.state ? root.state.myReviewValues : ({})
                sort: root.state ? root.state.reviewSort : 0
                items: root.state ? root.state.visibleReviews : []
                hasMore: !!root.state && root.state.reviewsShowMore
                loadingMore: !!root.state && root.state.loadingMoreReviews
                onMore: root.state.showMoreReviews()
                onChanged: root.state.reloadReviews()
                onSortRequested: function (sort) { root.state.setReviewSort(sort) }
            }
        }
    }
}
