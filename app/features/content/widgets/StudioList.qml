import QtQuick
import Quorvane

// Studios, collapsed to three.
Column {
    id: root
    property var studios: []
    property bool expanded: false
    signal studioTapped(int index)

    spacing: 16

    Column {
        width: root.width
        spacing: 12
        Repeater {
            model: root.studios.length > 3 && !root.expanded ? 3 : root.studios.length
            delegate: Tactile {
                id: row
                objectName: "studioRow"
                readonly property var studio: root.studios[index]
                width: root.width
                height: 64
                tap: studio.id !== undefined ? function () { root.studioTapped(index) } : null
                Accessible.role: Accessible.Button
                Accessible.name: studio.title
                Rectangle {
                    width: row.width
                    height: 64
                    radius: 16
                    color: AppColors.surface
                    Rectangle {
                        id: logoBox
                        x: 12
                        anchors.verticalCenter: parent.verticalCenter
                        width: 56
                        height: 40
                        radius: 12
                        color: "white"
                        clip: true
                        Image {
                            id: logo
                            anchors.fill: parent
                            anchors.margins: 4
                            fillMode: Image.PreserveAspectFit
                            asynchronous: true
                            source: row.studio.photo.length > 0
                                    ? CdnImages.source(row.studio.photo, Math.round(Screen.devicePixelRatio * 160)) : ""
                        }
                        Text {
                            anchors.centerIn: parent
                            visible: row.studio.photo.length === 0 || logo.status === Image.Error
                            text: row.studio.initial
                            textFormat: Text.PlainText
                            color: "#737373"
                            font.pixelSize: 14
                            font.weight: Font.Medium
                        }
                    }
                    Text {
                        x: logoBox.x + logoBox.width + 12
                        width: parent.width - x - 12
                        anchors.verticalCenter: parent.verticalCenter
                        text: row.studio.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: "white"
                        font.pixelSize: 14
                        font.weight: Font.DemiBold
                    }
                }
            }
        }
    }
    ShowMoreRow {
        visible: root.studios.length > 3
        count: root.studios.length - 3
        expanded: root.expanded
        onTapped: root.expanded = !root.expanded
    }
}
