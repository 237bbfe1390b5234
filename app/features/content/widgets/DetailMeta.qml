import QtQuick
import Quorvane

// Facts about the title: parental rating, countries, audience, tags.
Column {
    id: root
    objectName: "detailMeta"
    property var rows: []

    spacing: 10
    visible: rows.length > 0
    height: rows.length > 0 ? implicitHeight : 0

    Item { width: 1; height: 30 }
    Rectangle {
        width: root.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.1)
    }
    Repeater {
        model: root.rows
        delegate: Row {
            spacing: 12
            Text {
                width: 128
                text: modelData.label.toUpperCase()
                color: "#9BAA82"
                font.pixelSize: 11
                font.letterSpacing: 1.2
                font.weight: Font.Medium
                topPadding: 3
            }
            Text {
                width: root.width - 140
                text: modelData.value
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: modelData.maxLines > 0 ? modelData.maxLines : 1000
                elide: Text.ElideRight
                color: Qt.rgba(1, 1, 1, modelData.opacity)
                font.pixelSize: 14
                font.weight: modelData.medium ? Font.Medium : Font.Normal
                lineHeight: 1.55
            }
        }
    }
}
