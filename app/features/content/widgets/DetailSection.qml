import QtQuick
import Quorvane

// A titled frame of the page's lower sections: bar, title, optional trailing
// text, a rule, then the content 24 below.
Column {
    id: root
    property string title
    property string trailing
    default property alias content: holder.data

    Row {
        spacing: 8
        Rectangle {
            anchors.verticalCenter: parent.verticalCenter
            width: 4
            height: 16
            radius: 2
            color: AppColors.text
        }
        Text {
            anchors.verticalCenter: parent.verticalCenter
            text: root.title
            color: AppColors.text
            font.pixelSize: 16
            font.weight: Font.Medium
        }
        Text {
            visible: root.trailing.length > 0
            anchors.verticalCenter: parent.verticalCenter
            text: root.trailing
            textFormat: Text.PlainText
            color: AppColors.muted
            font.pixelSize: 13
        }
    }
    Item { width: 1; height: 8 }
    Rectangle {
        width: root.width
        height: 1
        color: AppColors.alpha(AppColors.outline, 0.5)
    }
    Item { width: 1; height: 24 }
    Item {
        id: holder
        width: root.width
        height: childrenRect.height
    }
}
