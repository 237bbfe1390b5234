import QtQuick
import Quorvane

// Above the composer while the next send replies to a message or edits one:
// an accent pencil or reply arrow, a block with an accent bar holding the
// heading ("Edit message" / "Reply to <author>") and the excerpt, and a
// cross that cancels.
Item {
    id: strip
    objectName: "composerModeStrip"

    property bool editing: false
    // The reply target's author label; unused while editing.
    property string author: ""
    property string excerpt: ""
    readonly property string heading: editing ? "Edit message" : "Reply to " + author

    signal cancelled()

    implicitHeight: 52
    implicitWidth: 320

    AppIcon {
        objectName: "composerModeIcon"
        readonly property string kind: strip.editing ? "pen" : "reply"
        x: 4
        anchors.verticalCenter: parent.verticalCenter
        icon: kind
        size: 18
        strokeWidth: 1.8
        color: AppColors.accent
    }

    Item {
        id: block
        x: 34
        width: parent.width - x - 44
        height: 38
        anchors.verticalCenter: parent.verticalCenter

        Rectangle {
            width: 3
            height: parent.height
            radius: 1.5
            color: AppColors.accent
        }
        Text {
            objectName: "composerModeHeading"
            x: 12
            y: 1
            width: parent.width - 12
            text: graphemeCut(strip.heading)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: AppColors.accent
            font: AppTypography.bodyStyle(13, {weight: 600}).font
        }
        Text {
            objectName: "composerModeExcerpt"
            x: 12
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 1
            width: parent.width - 12
            text: graphemeCut(strip.excerpt)
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: AppColors.muted
            font: AppTypography.bodyStyle(13).font
        }
    }

    Tactile {
        objectName: "composerModeCancel"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 40
        height: 40
        tap: function () { strip.cancelled() }
        Accessible.role: Accessible.Button
        Accessible.name: "Cancel"
        AppIcon { anchors.centerIn: parent; icon: "close"; size: 16; strokeWidth: 2; color: AppColors.muted }
    }

    function graphemeCut(text) { return CircleTexts.line(text) }
}
