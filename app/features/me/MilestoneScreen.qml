import QtQuick
import Quorvane

// A milestone's titles under a header that repeats its ring.
CollectionScreen {
    id: page
    objectName: "milestoneScreen"

    property string milestoneTitle: ""
    property string milestoneSubtitle: ""
    property real milestoneTotal: 0
    property real milestoneWatched: 0
    property real milestonePct: 0

    header: Component {
        Row {
            objectName: "milestoneHeader"
            width: parent ? parent.width : 0
            spacing: 18
            MilestoneRing {
                size: 96
                total: page.milestoneTotal
                watched: page.milestoneWatched
                percent: page.milestonePct
            }
            Column {
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 96 - 18
                spacing: 6
                Text {
                    objectName: "milestoneHeaderTitle"
                    width: parent.width
                    text: page.milestoneTitle
                    textFormat: Text.PlainText
                    color: AppColors.text
                    font: AppTypography.headStyle(24, {weight: 600}).font
                    wrapMode: Text.Wrap
                }
                Text {
                    visible: page.milestoneSubtitle.length > 0
                    width: parent.width
                    text: page.milestoneSubtitle
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(13).font
                    wrapMode: Text.Wrap
                }
            }
        }
    }
}
