import QtQuick
import Quorvane

// The number of unfinished downloads in a small pill; empty at 0. With a
// ring colour it draws a 2-pixel border in that colour.
Item {
    id: badge
    objectName: "downloadCountBadge"
    property color ringColor: "transparent"
    readonly property bool hasRing: ringColor.a > 0
    readonly property int count: DownloadCount.count
    readonly property string label: DownloadCount.badgeText(count)

    visible: count > 0
    implicitWidth: count > 0 ? Math.max(18, digits.implicitWidth + 10) + (hasRing ? 4 : 0) : 0
    implicitHeight: count > 0 ? 18 + (hasRing ? 4 : 0) : 0

    Accessible.role: Accessible.Indicator
    Accessible.name: DownloadCount.accessibleText(count)

    Component.onCompleted: DownloadCount.requestRefresh()

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: AppColors.highlight
        border.width: badge.hasRing ? 2 : 0
        border.color: badge.ringColor
        Text {
            id: digits
            anchors.centerIn: parent
            text: badge.label
            color: AppColors.background
            font: AppTypography.bodyStyle(10.5, {weight: 600}).font
        }
    }
}
