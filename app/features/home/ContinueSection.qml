import QtQuick
import Quorvane

// The continue-watching row; nothing at all without entries.
Column {
    id: root
    property HomeContinueSection section
    readonly property var entries: section ? section.items : []
    readonly property real cardWidth: HomeMetrics.continueCardWidthFor(Window.width > 0 ? Window.width : width)

    visible: entries.length > 0
    height: visible ? implicitHeight : 0
    width: parent ? parent.width : 0

    RailHeading {
        width: root.width
        title: "Continue watching"
        icon: [["circle", {cx: "12", cy: "12", r: "8.5", stroke: "currentColor"}],
               ["path", {d: "M12 7.5V12L15 14", stroke: "currentColor"}]]
        iconColor: AppColors.accent
    }
    Item { width: 1; height: 14 }
    ListView {
        objectName: "continueRail"
        width: root.width
        height: root.cardWidth / (16 / 9) + 46
        orientation: ListView.Horizontal
        leftMargin: 16
        rightMargin: 16
        model: root.entries
        delegate: Item {
            required property int index
            required property var modelData
            width: root.cardWidth + 12
            height: parent ? parent.height : 0
            ContinueCard {
                objectName: "continueCard"
                width: root.cardWidth
                item: modelData
                onTapped: root.section.play(index)
                onLongPressed: root.section.remove(index)
            }
        }
    }
    Item { width: 1; height: 30 }
}
