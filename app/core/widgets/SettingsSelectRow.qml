import QtQuick
import Quorvane

// A labelled select row of a settings card: an optional hairline above, the
// label filling the width and the anchored select pill (at most 190 wide).
Column {
    id: row

    property string label: ""
    property string value: ""
    property var options: []
    property var changed: null
    property bool dividerAbove: false
    property bool busy: false

    width: parent ? parent.width : implicitWidth
    spacing: 0

    Rectangle {
        visible: row.dividerAbove
        width: row.width
        height: 1
        color: AppColors.outline
    }
    Item {
        width: row.width
        height: 52
        Text {
            objectName: "settingsSelectLabel"
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - select.width - 12
            text: row.label
            textFormat: Text.PlainText
            color: AppColors.text
            font: AppTypography.proseStyle(AppColors.text, 15, {weight: 500}).font
            elide: Text.ElideRight
        }
        SettingsSelectPill {
            id: select
            objectName: "settingsSelectPill"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            value: row.value
            options: row.options
            changed: row.changed
            busy: row.busy
            maxWidth: 190
        }
    }
}
