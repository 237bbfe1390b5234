import QtQuick
import Quorvane

// "Show <n> more" / "Show less" with a chevron that turns.
Tactile {
    id: root
    property int count
    property bool expanded
    signal tapped()

    width: row.implicitWidth
    height: row.implicitHeight
    tap: function () { root.tapped() }
    Accessible.role: Accessible.Button
    Accessible.name: label.text

    Row {
        id: row
        spacing: 6
        Text {
            id: label
            text: root.expanded ? "Show less" : "Show " + root.count + " more"
            color: AppColors.muted
            font.pixelSize: 13
            font.weight: Font.Medium
        }
        AppIcon {
            anchors.verticalCenter: parent.verticalCenter
            icon: "chevron-down"
            size: 14
            strokeWidth: 2
            color: AppColors.muted
            rotation: root.expanded ? 180 : 0
            Behavior on rotation { NumberAnimation { duration: 180 } }
        }
    }
}
