import QtQuick
import Quorvane

// A volume level as a speaker icon over a 5 x 148 track filled from the
// bottom. With `showPercent` the level in whole percent sits below, in a
// dark box. With `changed` set the track takes taps and vertical drags.
Item {
    id: root

    property real level: 0
    property var changed: null
    property bool showPercent: false

    readonly property real clamped: Math.max(0, Math.min(1, level))

    implicitWidth: 40
    implicitHeight: column.implicitHeight + (showPercent ? 20 : 0)

    ControlsIcons { id: icons }

    Rectangle {
        anchors.fill: parent
        visible: root.showPercent
        radius: 14
        color: Qt.rgba(0, 0, 0, 0.6)
    }

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: root.showPercent ? 10 : 0
        spacing: 8

        AppIcon {
            objectName: "levelIcon"
            anchors.horizontalCenter: parent.horizontalCenter
            icon: icons.speaker(root.level)
            property string kind: root.level <= 0.001 ? "muted" : (root.level < 0.45 ? "low" : "high")
            size: 22
            strokeWidth: 1.8
            color: "white"
        }

        Item {
            id: track
            objectName: "levelTrack"
            anchors.horizontalCenter: parent.horizontalCenter
            width: 5
            height: 148

            Rectangle {
                anchors.fill: parent
                radius: 2.5
                color: Qt.rgba(1, 1, 1, 0.3)
            }
            Rectangle {
                objectName: "levelFill"
                anchors.bottom: parent.bottom
                width: parent.width
                height: parent.height * root.clamped
                radius: 2.5
                color: "white"
            }

            MouseArea {
                anchors.fill: parent
                anchors.margins: -8
                enabled: !!root.changed
                preventStealing: true
                function report(y) {
                    const v = 1 - (y - 8) / 148
                    root.changed(Math.max(0, Math.min(1, v)))
                }
                onPressed: (mouse) => report(mouse.y)
                onPositionChanged: (mouse) => { if (pressed) report(mouse.y) }
            }
        }

        Text {
            objectName: "levelPercent"
            visible: root.showPercent
            anchors.horizontalCenter: parent.horizontalCenter
            text: Math.round(root.clamped * 100)
            textFormat: Text.PlainText
            color: "white"
            font: AppTypography.bodyStyle(12, {weight: Font.DemiBold}).font
        }
    }
}
