import QtQuick
import Quorvane

// A pill that opens the popover menu to choose one value. Its width is that
// of the widest label, whatever is selected.
Tactile {
    id: root

    property var items: []          // [{value, label}]
    property string selected
    property var change: null

    readonly property string currentLabel: {
        for (let i = 0; i < items.length; ++i)
            if (items[i].value === selected)
                return items[i].label
        return items.length > 0 ? items[0].label : ""
    }

    implicitWidth: 14 + labels.width + 6 + 18 + 10
    implicitHeight: 36
    width: implicitWidth
    height: implicitHeight
    tap: function () { opener.openDropdown(pill, root.items, root.selected) }

    HomeMenuOpener {
        id: opener
        onPicked: value => { if (root.change) root.change(value) }
    }

    Rectangle {
        id: pill
        objectName: "dropdownPill"
        anchors.fill: parent
        radius: height / 2
        color: AppColors.alpha(AppColors.surface, 0.6)
        border.width: 1
        border.color: AppColors.alpha(AppColors.outline, 0.7)

        Item {
            id: labels
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            width: {
                let w = 0
                for (let i = 0; i < sizers.count; ++i)
                    w = Math.max(w, sizers.itemAt(i) ? sizers.itemAt(i).implicitWidth : 0)
                return w
            }
            height: current.implicitHeight
            Repeater {
                id: sizers
                model: root.items
                delegate: Text {
                    required property var modelData
                    visible: false
                    text: modelData.label
                    textFormat: Text.PlainText
                    font: AppTypography.bodyStyle(13.5, {weight: 500}).font
                }
            }
            Text {
                id: current
                objectName: "dropdownLabel"
                width: parent.width
                text: root.currentLabel
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppColors.text
                font: AppTypography.bodyStyle(13.5, {weight: 500}).font
            }
        }
        AppIcon {
            x: labels.x + labels.width + 6
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevron-down"
            size: 18
            strokeWidth: 2
            color: AppColors.alpha(AppColors.text, 0.6)
            rotation: opener.open ? 180 : 0
            Behavior on rotation { NumberAnimation { duration: 200 } }
        }
    }
}
