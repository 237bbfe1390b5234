import QtQuick
import Quorvane

// "Top" and "Newest": the order of the reviews. A tap on either, also the
// selected one, asks for that order.
Row {
    id: root
    objectName: "reviewSortTabs"
    property int sort: 0
    signal sortRequested(int sort)
    spacing: 8

    Repeater {
        model: ["Top", "Newest"]
        Tactile {
            id: pill
            required property string modelData
            required property int index
            objectName: "sortPill" + modelData
            readonly property bool selected: root.sort === index
            width: label.implicitWidth + 28
            height: 32
            tap: function () { root.sortRequested(pill.index) }
            Accessible.role: Accessible.Button
            Accessible.name: modelData
            Rectangle {
                width: pill.width
                height: 32
                radius: 16
                color: pill.selected ? AppColors.text : "transparent"
                border.width: pill.selected ? 0 : 1
                border.color: AppColors.outline
                Behavior on color { ColorAnimation { duration: AppMotion.reducedMotion ? 0 : 160 } }
                Text {
                    id: label
                    anchors.centerIn: parent
                    text: pill.modelData
                    color: pill.selected ? AppColors.background : AppColors.text
                    font: AppTypography.bodyStyle(13, {weight: 600}).font
                    Behavior on color { ColorAnimation { duration: AppMotion.reducedMotion ? 0 : 160 } }
                }
            }
        }
    }
}
