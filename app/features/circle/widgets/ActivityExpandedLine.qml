import QtQuick
import Quorvane

// One item of an unfolded activity group: its poster (28 by 40) or the
// verb's mark in a box of that size, its title on one line, and its age.
// With an action the line is a button whose background lightens under the
// pointer.
Tactile {
    id: root
    // {label, time, hasPoster, poster, hasAction, accessibleName}
    property var line: ({})
    property string mark: "sparkles"
    property var action: null
    readonly property bool hovered: hover.hovered && root.action !== null

    height: 48
    pressedScale: 0.985
    tap: root.action
    Accessible.role: root.action ? Accessible.Button : Accessible.StaticText
    Accessible.name: root.line.accessibleName || ""

    HoverHandler { id: hover }

    Rectangle {
        objectName: "activityLineHover"
        width: root.width
        height: root.height
        radius: 10
        color: root.hovered ? AppColors.alpha(AppColors.placeholder, 0.4) : "transparent"
        Behavior on color { ColorAnimation { duration: 120 } }
    }
    ActivityPoster {
        visible: root.line.hasPoster === true
        x: 6
        y: 4
        width: 28
        height: 40
        url: root.line.poster || ""
    }
    Rectangle {
        objectName: "activityLineMark"
        visible: root.line.hasPoster !== true
        x: 6
        y: 4
        width: 28
        height: 40
        radius: 6
        color: AppColors.placeholder
        ActivityVerbMark {
            anchors.centerIn: parent
            mark: root.mark
            size: 14
            color: AppColors.muted
        }
    }
    Text {
        objectName: "activityLineLabel"
        x: 46
        width: root.width - x - lineTime.width - 18
        anchors.verticalCenter: parent.verticalCenter
        text: root.line.label || ""
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: AppColors.text
        font: AppTypography.bodyStyle(13).font
    }
    Text {
        id: lineTime
        x: root.width - width - 8
        anchors.verticalCenter: parent.verticalCenter
        text: root.line.time || ""
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.bodyStyle(12).font
    }
}
