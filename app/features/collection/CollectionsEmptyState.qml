import QtQuick
import Quorvane

// A full-width frame with a dashed rounded outline around a message.
Item {
    id: root
    objectName: "collectionsEmptyState"
    default property alias message: holder.data
    width: parent ? parent.width : 0
    implicitHeight: holder.childrenRect.height + 96

    Rectangle {
        anchors.fill: parent
        radius: 16
        color: Qt.rgba(AppColors.placeholder.r, AppColors.placeholder.g, AppColors.placeholder.b, 0.3)
    }
    DashedBorder {
        anchors.fill: parent
        radius: 16
        color: AppColors.outline
    }
    Item {
        id: holder
        x: 24; y: 48
        width: root.width - 48
        height: childrenRect.height
    }
}
