import QtQuick
import Quorvane

// The heading line of a rail: title (with an optional leading icon and a
// chevron) and a trailing control, which moves under the title when both do
// not fit on one line.
Item {
    id: root

    property string title
    property var tap: null
    property Component trailing: null
    property real trailingWidth: -1            // below 0: 262
    property var icon: null
    property color iconColor: AppColors.accent
    property bool chevron: false

    readonly property real reserved: trailingWidth < 0 ? 262 : trailingWidth
    readonly property real available: width - 32
    readonly property real titleWidth: HomeMetrics.headingTitleWidth(title, !!icon, chevron)
    readonly property bool twoLines: trailing !== null && titleWidth + 12 + reserved > available

    implicitHeight: twoLines ? titlePart.height + 8 + trailingLoader.height
                             : Math.max(titlePart.height, trailingLoader.item ? trailingLoader.height : 0)

    Tactile {
        id: titlePart
        objectName: "railHeadingTitle"
        x: 16
        y: root.twoLines ? 0 : Math.max(0, (root.implicitHeight - height) / 2)
        width: Math.min(titleRow.implicitWidth, root.available)
        height: Math.max(24, titleRow.implicitHeight)
        tap: root.tap
        Row {
            id: titleRow
            anchors.verticalCenter: parent.verticalCenter
            spacing: 0
            AppIcon {
                visible: !!root.icon
                icon: root.icon
                size: 20
                strokeWidth: 1.8
                color: root.iconColor
                anchors.verticalCenter: parent.verticalCenter
            }
            Item { width: root.icon ? 8 : 0; height: 1 }
            Text {
                objectName: "railHeadingText"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, root.available - (root.icon ? 28 : 0) - (root.chevron ? 20 : 0))
                text: root.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppColors.text
                font: AppTypography.headStyle(16, {weight: 500, letterSpacing: -0.4}).font
            }
            Item { width: root.chevron ? 4 : 0; height: 1 }
            AppIcon {
                visible: root.chevron
                anchors.verticalCenter: parent.verticalCenter
                icon: "chevron-right"
                size: 16
                strokeWidth: 2.8
                color: AppColors.muted
            }
        }
    }

    Loader {
        id: trailingLoader
        objectName: "railHeadingTrailing"
        x: root.twoLines ? 16 : 16 + root.titleWidth + 12
        y: root.twoLines ? titlePart.height + 8 : 0
        width: root.twoLines ? root.available : Math.max(0, root.available - root.titleWidth - 12)
        height: item ? item.implicitHeight : 0
        sourceComponent: root.trailing
    }
}
