import QtQuick
import Quorvane

// How much of a title list was seen: All / Watched / To watch with their
// counts, the "Dim watched" switch and the watched share as a track. It keeps
// nothing: taps go to `statusAction` and `dimAction`. Nothing shows for an
// empty list.
Item {
    id: root
    objectName: "watchStatusBar"

    property int total: 0
    property int watched: 0
    property string status: "all"
    property bool dim: false
    property var statusAction: null
    property var dimAction: null
    readonly property int toWatch: CollectionFormat.toWatch(total, watched)
    readonly property int percent: CollectionFormat.watchedPercent(total, watched)
    readonly property color teal: "#2DD4BF"

    width: parent ? parent.width : 0
    implicitHeight: total < 1 ? 0 : panel.height
    visible: total >= 1

    Rectangle {
        id: panel
        width: parent.width
        height: content.implicitHeight + 20
        radius: 16
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.outline

        Column {
            id: content
            x: 12; y: 10
            width: parent.width - 24
            spacing: 8

            Item {
                width: parent.width
                height: 32
                Row {
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 2
                    Repeater {
                        model: [{key: "all", label: "All", count: root.total},
                                {key: "watched", label: "Watched", count: root.watched},
                                {key: "toWatch", label: "To watch", count: root.toWatch}]
                        Tactile {
                            id: seg
                            required property var modelData
                            readonly property bool chosen: root.status === modelData.key
                            objectName: "watchStatus:" + modelData.key
                            width: segRow.implicitWidth + 20
                            height: 30
                            pressedScale: 0.955
                            tap: function () { if (root.statusAction) root.statusAction(seg.modelData.key) }
                            Accessible.role: Accessible.Button
                            Accessible.name: modelData.label
                            Accessible.checkable: true
                            Accessible.checked: chosen
                            Rectangle {
                                anchors.fill: parent
                                radius: 15
                                color: seg.chosen ? AppColors.text : "transparent"
                                Behavior on color { ColorAnimation { duration: 160 } }
                            }
                            Row {
                                id: segRow
                                anchors.centerIn: parent
                                spacing: 6
                                Text {
                                    text: seg.modelData.label
                                    color: seg.chosen ? AppColors.background : AppColors.muted
                                    font.family: "GeistMono"; font.pixelSize: 13; font.weight: Font.Medium
                                }
                                Text {
                                    objectName: "watchStatusCount:" + seg.modelData.key
                                    text: CollectionFormat.thousands(seg.modelData.count)
                                    color: seg.chosen ? AppColors.background : AppColors.text
                                    opacity: seg.chosen ? 0.8 : 0.7
                                    font.family: "GeistMono"; font.pixelSize: 13; font.weight: Font.Medium
                                }
                            }
                        }
                    }
                }
                Tactile {
                    objectName: "watchStatusDim"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    width: dimRow.implicitWidth + 24
                    height: 32
                    pressedScale: 0.955
                    tap: function () { if (root.dimAction) root.dimAction(!root.dim) }
                    Accessible.role: Accessible.Button
                    Accessible.name: root.dim ? "Watched dimmed" : "Dim watched"
                    Rectangle {
                        anchors.fill: parent
                        radius: 16
                        color: root.dim ? AppColors.alpha(root.teal, 0.10) : "transparent"
                        border.width: 1
                        border.color: root.dim ? AppColors.alpha(root.teal, 0.35) : AppColors.outline
                        Behavior on color { ColorAnimation { duration: 160 } }
                    }
                    Row {
                        id: dimRow
                        anchors.centerIn: parent
                        spacing: 6
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            size: 15; strokeWidth: 1.8
                            color: root.dim ? root.teal : AppColors.muted
                            icon: root.dim
                                  ? [["path", {d: "M3 3L21 21M10.6 6.1A9.8 9.8 0 0 1 12 6C17 6 21 12 21 12A17 17 0 0 1 18.2 15.3M14.1 14.2A3 3 0 0 1 9.8 9.9M6.2 7.7C4.2 9.2 3 12 3 12S7 18 12 18A9 9 0 0 0 15.6 17.2", stroke: "currentColor"}]]
                                  : [["path", {d: "M3 12S7 6 12 6S21 12 21 12S17 18 12 18S3 12 3 12Z", stroke: "currentColor"}],
                                     ["circle", {cx: "12", cy: "12", r: "3", stroke: "currentColor"}]]
                        }
                        Text {
                            objectName: "watchStatusDimLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.dim ? "Watched dimmed" : "Dim watched"
                            color: root.dim ? root.teal : AppColors.muted
                            font: AppTypography.bodyStyle(12, {weight: 600}).font
                        }
                    }
                }
            }

            Rectangle {
                objectName: "watchStatusTrack"
                width: parent.width
                height: 4
                radius: 2
                color: AppColors.alpha(AppColors.text, 0.1)
                clip: true
                Rectangle {
                    objectName: "watchStatusFill"
                    width: Math.min(parent.width, parent.width * root.percent / 100)
                    height: parent.height
                    radius: 2
                    color: root.teal
                    Behavior on width { NumberAnimation { duration: 300; easing.type: Easing.OutCubic } }
                }
            }
        }
    }
}
