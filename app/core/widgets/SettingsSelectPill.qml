import QtQuick
import Quorvane

// The anchored select: a pill 34 high (at most `maxWidth` wide when that is
// above 0) showing the chosen option's label, or the raw value when no option
// has it. A press opens the popover menu at the pill; a pick calls `changed`,
// also with the current value; a dismissal calls nothing. Busy: presses are
// ignored.
Tactile {
    id: pill

    property string value: ""
    // [{value, label}, ...] in menu order.
    property var options: []
    property var changed: null
    property bool busy: false
    property real maxWidth: 0
    // The item the menu opens at; the pill itself when none is given.
    property Item anchorItem: null
    readonly property string shownText: menu.shownText(value, options)

    readonly property real naturalWidth: shown.implicitWidth + 14 + 16 + 8 + 12
    implicitWidth: maxWidth > 0 ? Math.min(naturalWidth, maxWidth) : naturalWidth
    implicitHeight: 34
    width: implicitWidth
    height: implicitHeight
    pressedScale: 0.97
    tap: busy ? null : function() { menu.open(pill.anchorItem ? pill.anchorItem : pill, pill.options, pill.value) }

    Accessible.role: Accessible.ComboBox
    Accessible.name: shownText

    SettingsSelectMenu {
        id: menu
        onPicked: function(value) { if (pill.changed) pill.changed(value) }
    }

    Rectangle {
        width: pill.width
        height: pill.height
        radius: height / 2
        color: AppColors.background
        border.width: 1
        border.color: AppColors.outline

        Text {
            id: shown
            objectName: "settingsSelectText"
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, pill.width - 14 - 16 - 8 - 12)
            text: pill.shownText
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.bodyStyle(13).font
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        AppIcon {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevron-down"
            size: 16
            color: AppColors.muted
        }
    }
}
