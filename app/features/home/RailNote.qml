import QtQuick
import Quorvane

// A one-line note in place of an empty rail.
Item {
    id: root
    property string text
    implicitHeight: label.implicitHeight + 16
    Text {
        id: label
        objectName: "railNote"
        x: 16
        width: root.width - 32
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: AppColors.muted
        font: AppTypography.bodyStyle(14).font
    }
}
