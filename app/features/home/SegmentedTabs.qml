import QtQuick
import Quorvane

// A pill-shaped row of tabs; the owner keeps the selection.
Rectangle {
    id: root

    property var labels: []
    property int selected: 0
    property var select: null
    property real tabPadding: 10
    property real tabHeight: 26
    property real outerPadding: 4
    property real letterSpacing: 0

    implicitWidth: row.implicitWidth + 2 * outerPadding + 2
    implicitHeight: tabHeight + 2 * outerPadding + 2
    width: implicitWidth
    height: implicitHeight
    radius: height / 2
    color: AppColors.raised
    border.width: 1
    border.color: AppColors.outline

    Row {
        id: row
        x: root.outerPadding + 1
        y: root.outerPadding + 1
        spacing: 2
        Repeater {
            model: root.labels
            delegate: Tactile {
                id: tab
                required property int index
                required property string modelData
                objectName: "segmentTab"
                readonly property bool isSelected: index === root.selected
                width: label.implicitWidth + 2 * root.tabPadding
                height: root.tabHeight
                tap: function () { if (root.select) root.select(tab.index) }
                Rectangle {
                    anchors.fill: parent
                    radius: height / 2
                    color: tab.isSelected ? AppColors.accent : "transparent"
                    Behavior on color { ColorAnimation { duration: 160 } }
                }
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: tab.modelData
                    textFormat: Text.PlainText
                    color: tab.isSelected ? AppColors.background : AppColors.muted
                    font.family: "GeistMono"
                    font.pixelSize: 12
                    font.weight: Font.Medium
                    font.letterSpacing: root.letterSpacing
                }
            }
        }
    }
}
