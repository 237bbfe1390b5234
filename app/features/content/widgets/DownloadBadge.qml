import QtQuick
import Quorvane

// One badge of a file row: a small rounded box with an optional icon and the
// text, in the look of its kind (see downloadFileBadges).
Rectangle {
    id: badge
    property string text
    property string kind: "plain"

    // Colours of their own for the badges no theme role stands for.
    readonly property color gold: "#E4CFA6"
    readonly property color sage: "#9BAA82"
    readonly property color lilac: "#B49CC9"

    readonly property var look: {
        switch (kind) {
        case "best": return {ink: AppColors.accent, fill: AppColors.alpha(AppColors.accent, 0.15), weight: 600, icon: "check"}
        case "source": return {ink: AppColors.background, fill: AppColors.text, weight: 700, icon: ""}
        case "longer": return {ink: gold, fill: AppColors.alpha(gold, 0.15), weight: 600, icon: ""}
        case "subtitles": return {ink: sage, fill: AppColors.alpha(sage, 0.15), weight: 600, icon: "captions"}
        case "audio": return {ink: lilac, fill: AppColors.alpha(lilac, 0.15), weight: 600, icon: ""}
        case "hdr": return {ink: AppColors.accent, fill: AppColors.alpha(AppColors.accent, 0.15), weight: 600, icon: ""}
        case "tv": return {ink: AppColors.alpha(AppColors.text, 0.7), fill: AppColors.control, weight: 500, icon: "tv"}
        case "lowTrust": return {ink: AppColors.danger, fill: AppColors.alpha(AppColors.danger, 0.1), weight: 600, icon: ""}
        default: return {ink: AppColors.alpha(AppColors.text, 0.9), fill: AppColors.control, weight: 500, icon: ""}
        }
    }

    objectName: "badge-" + kind
    width: content.implicitWidth + 12
    height: 20
    radius: 6
    color: look.fill

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 3
        Loader {
            active: badge.look.icon.length > 0
            visible: active
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: AppIcon {
                size: 11
                color: badge.look.ink
                icon: badge.look.icon
            }
        }
        Text {
            objectName: "badgeText"
            anchors.verticalCenter: parent.verticalCenter
            textFormat: Text.PlainText
            text: badge.text
            color: badge.look.ink
            font: AppTypography.bodyStyle(10.5, {weight: badge.look.weight}).font
        }
    }
}
