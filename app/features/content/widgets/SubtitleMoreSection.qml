import QtQuick
import Quorvane

// The extra subtitles of a film, from releases and OpenSubtitles, grouped by
// language; every group starts collapsed.
Column {
    id: root
    required property DownloadSubtitlesState subtitles
    spacing: 8

    DownloadCaption {
        caption: "More subtitles"
    }
    Text {
        objectName: "moreSubtitlesSummary"
        width: root.width
        wrapMode: Text.WordWrap
        text: root.subtitles.moreSummary
        color: AppColors.muted
        font: AppTypography.bodyStyle(13).font
    }
    Repeater {
        model: root.subtitles.moreGroups
        delegate: Column {
            id: group
            required property var modelData
            width: root.width
            spacing: 8
            Rectangle {
                objectName: group.modelData.headerKey
                width: parent.width
                height: 46
                radius: 12
                color: AppColors.surface
                Accessible.role: Accessible.Button
                Accessible.name: group.modelData.accessibleName
                Accessible.checkable: true
                Accessible.checked: group.modelData.expanded
                Text {
                    x: 14
                    width: parent.width - 150
                    anchors.verticalCenter: parent.verticalCenter
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    textFormat: Text.PlainText
                    text: group.modelData.name
                    color: AppColors.text
                    font: AppTypography.bodyStyle(14, {"weight": 600}).font
                }
                Text {
                    anchors.right: chevron.left
                    anchors.rightMargin: 10
                    anchors.verticalCenter: parent.verticalCenter
                    text: group.modelData.options
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(13).font
                }
                AppIcon {
                    id: chevron
                    anchors.right: parent.right
                    anchors.rightMargin: 14
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "chevron-down"
                    rotation: group.modelData.expanded ? 180 : 0
                    size: 14
                    color: AppColors.muted
                }
                MouseArea {
                    anchors.fill: parent
                    onClicked: root.subtitles.toggleLanguage(group.modelData.language)
                }
            }
            Repeater {
                model: group.modelData.expanded ? group.modelData.rows : []
                delegate: SubtitleRow {
                    required property var modelData
                    entry: modelData
                    subtitles: root.subtitles
                    width: root.width
                }
            }
        }
    }
}
