import QtQuick
import Quorvane

// The "Quality" panel: the title's files grouped by picture height, the one
// playing marked, a group's alternates behind its chevron, and a report that
// the file will not play. It answers through `answered`; the opener hands a
// file to the session's quality switch and a problem to its report.
PanelCard {
    id: panel
    objectName: "qualityPanel"

    readonly property QualityPanelState qualityState: quality
    signal done()
    // {option: index or -1, problem: PlaybackProblem or -1}
    signal answered(var record)

    width: 440
    height: Math.min(implicitHeight, 640)
    implicitHeight: 59 + list.implicitHeight
    title: "Quality"
    onCloseClicked: panel.done()

    QualityPanelState {
        id: quality
        onAnswered: (option, problem) => { panel.answered({option: option, problem: problem}); panel.done() }
    }

    component Badge: Rectangle {
        property string text
        width: badgeText.implicitWidth + 12
        height: 18
        radius: 9
        color: Qt.rgba(1, 1, 1, 0.1)
        Text { id: badgeText; anchors.centerIn: parent; text: parent.text; textFormat: Text.PlainText; color: Qt.rgba(1, 1, 1, 0.85); font.pixelSize: 10 }
    }

    Flickable {
        width: parent.width
        height: parent.height
        contentHeight: list.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: list
            width: parent.width
            topPadding: 10
            bottomPadding: 10
            spacing: 6

            Repeater {
                model: quality.groups
                delegate: Column {
                    id: group
                    readonly property var tier: modelData
                    x: 12
                    width: list.width - 24
                    spacing: 4

                    Rectangle {
                        objectName: "tierRow"
                        width: parent.width
                        height: 58
                        radius: 12
                        color: group.tier.current ? Qt.rgba(0.33, 0.62, 1, 0.14) : Qt.rgba(1, 1, 1, 0.04)
                        border.color: group.tier.current ? "#5a9bff" : Qt.rgba(1, 1, 1, 0.08)
                        Rectangle { visible: group.tier.current; width: 3.5; height: parent.height - 16; y: 8; x: 0; radius: 2; color: "#5a9bff" }
                        MouseArea { anchors.fill: parent; onClicked: quality.pick(group.tier.index) }
                        Column {
                            anchors.left: parent.left; anchors.leftMargin: 16
                            anchors.right: chevron.left
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 3
                            Text { objectName: "tierLabel"; text: group.tier.label; textFormat: Text.PlainText; color: "white"; font.pixelSize: 15; font.bold: true }
                            Text {
                                objectName: "tierDetail"
                                width: parent.width
                                text: group.tier.detail
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: Qt.rgba(1, 1, 1, 0.6)
                                font.pixelSize: 11
                            }
                        }
                        Item {
                            id: chevron
                            objectName: "tierChevron"
                            visible: group.tier.expandable
                            width: 44; height: 44
                            anchors.right: parent.right; anchors.rightMargin: 4
                            anchors.verticalCenter: parent.verticalCenter
                            Text {
                                anchors.centerIn: parent
                                text: "⌄"
                                color: "white"
                                font.pixelSize: 18
                                rotation: group.tier.expanded ? 180 : 0
                                Behavior on rotation { NumberAnimation { duration: 180 } }
                            }
                            MouseArea { anchors.fill: parent; onClicked: quality.toggle(group.tier.key) }
                        }
                    }

                    Repeater {
                        model: group.tier.alternates
                        delegate: Rectangle {
                            objectName: "alternateRow"
                            x: 12
                            width: group.width - 12
                            height: 54
                            radius: 10
                            color: modelData.current ? Qt.rgba(0.33, 0.62, 1, 0.12) : Qt.rgba(1, 1, 1, 0.03)
                            MouseArea { anchors.fill: parent; onClicked: quality.pick(modelData.index) }
                            Column {
                                x: 12
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 40
                                spacing: 3
                                Row {
                                    spacing: 4
                                    Repeater { model: modelData.badges; delegate: Badge { text: modelData } }
                                    Text { text: modelData.main; textFormat: Text.PlainText; color: "white"; font.pixelSize: 12 }
                                }
                                Text {
                                    visible: modelData.second.length > 0
                                    width: parent.width
                                    text: modelData.second
                                    textFormat: Text.PlainText
                                    elide: Text.ElideMiddle
                                    color: Qt.rgba(1, 1, 1, 0.55)
                                    font.pixelSize: 11
                                }
                            }
                            Rectangle {
                                visible: modelData.current
                                width: 8; height: 8; radius: 4
                                anchors.right: parent.right; anchors.rightMargin: 14
                                anchors.verticalCenter: parent.verticalCenter
                                color: "#5a9bff"
                            }
                        }
                    }
                }
            }

            Text {
                x: 16
                topPadding: 8
                text: "REPORT"
                color: Qt.rgba(1, 1, 1, 0.5)
                font.pixelSize: 10
                font.weight: Font.DemiBold
                font.letterSpacing: 1.4
            }
            Rectangle {
                objectName: "reportUnplayable"
                x: 12
                width: list.width - 24
                height: 40
                radius: 10
                color: Qt.rgba(1, 1, 1, 0.04)
                Text { x: 14; anchors.verticalCenter: parent.verticalCenter; text: "This file won't play"; color: "white"; font.pixelSize: 13 }
                MouseArea { anchors.fill: parent; onClicked: quality.reportUnplayable() }
            }
        }
    }
}
