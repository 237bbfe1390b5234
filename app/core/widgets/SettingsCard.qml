import QtQuick
import Quorvane

// The frame of every settings card: a rounded surface with a hairline border,
// an optional header (icon circle or leading view, title, subtitle, trailing
// view; pressable when `tap` is given) and the body below it. Without a title
// there is no header and the body starts at the top.
Rectangle {
    id: card

    property string title: ""
    property string subtitle: ""
    // 0: no limit; else the subtitle is cut to that many lines.
    property int subtitleMaxLines: 0
    // An icon for AppIcon (name or element list), or null.
    property var icon: null
    property color iconColor: AppColors.muted
    // Stands in the icon circle instead of the icon.
    property Component leading: null
    property Component trailing: null
    property var tap: null
    default property alias body: bodyHolder.data
    readonly property bool hasHeader: title.length > 0

    implicitHeight: content.implicitHeight + 36
    radius: 18
    color: AppColors.surface
    border.width: 1
    border.color: AppColors.outline

    Column {
        id: content
        x: 18
        y: 18
        width: card.width - 36
        spacing: 14

        Tactile {
            id: header
            objectName: "settingsCardHeader"
            visible: card.hasHeader
            width: parent.width
            height: visible ? headerRow.implicitHeight : 0
            pressedScale: card.tap ? 0.985 : 1
            tap: card.tap ? function() { card.tap() } : null

            Row {
                id: headerRow
                width: header.width
                spacing: 12

                Rectangle {
                    id: circle
                    objectName: "settingsCardIconCircle"
                    visible: card.leading !== null || (card.icon !== null && card.icon !== undefined && card.icon !== "")
                    width: 38
                    height: 38
                    radius: 19
                    color: "transparent"
                    border.width: 1
                    border.color: AppColors.outline

                    Loader {
                        anchors.centerIn: parent
                        sourceComponent: card.leading !== null ? card.leading : iconComponent
                    }
                    Component {
                        id: iconComponent
                        AppIcon {
                            objectName: "settingsCardIcon"
                            icon: card.icon
                            size: 18
                            color: card.iconColor
                        }
                    }
                }

                Column {
                    width: headerRow.width - (circle.visible ? circle.width + headerRow.spacing : 0)
                           - (trailingLoader.item ? trailingLoader.width + headerRow.spacing : 0)
                    spacing: 3
                    Text {
                        objectName: "settingsCardTitle"
                        width: parent.width
                        text: card.title
                        textFormat: Text.PlainText
                        color: AppColors.text
                        font: AppTypography.headStyle(16, {weight: 600}).font
                        elide: Text.ElideRight
                    }
                    Text {
                        objectName: "settingsCardSubtitle"
                        visible: card.subtitle.length > 0
                        width: parent.width
                        text: card.subtitle
                        textFormat: Text.PlainText
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(13).font
                        wrapMode: Text.Wrap
                        maximumLineCount: card.subtitleMaxLines > 0 ? card.subtitleMaxLines : 10000
                        elide: card.subtitleMaxLines > 0 ? Text.ElideRight : Text.ElideNone
                    }
                }

                Loader {
                    id: trailingLoader
                    objectName: "settingsCardTrailing"
                    sourceComponent: card.trailing
                    active: card.trailing !== null
                }
            }
        }

        Item {
            id: bodyHolder
            objectName: "settingsCardBody"
            width: parent.width
            height: childrenRect.height
            visible: children.length > 0
        }
    }
}
