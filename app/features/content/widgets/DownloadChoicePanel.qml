import QtQuick
import QtQuick.Controls
import Quorvane

// The page of an open download menu (see showDownloadChoice), a popup over
// the whole window so that it also sits above the download sheet: a barrier
// that closes the menu at the first press outside the panel, and the panel of
// routes next to the button.
Popup {
    id: root

    required property DownloadChoiceRoute route
    readonly property rect panelRect: route.place(panel.implicitWidth, panel.implicitHeight, width, height)

    x: 0
    y: 0
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    padding: 0
    modal: true
    dim: false
    closePolicy: Popup.CloseOnEscape
    background: Item {}
    enter: null
    exit: null
    onClosed: root.route.dismiss()

    contentItem: Item {
    MouseArea {
        objectName: "downloadChoiceBarrier"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: root.route.dismiss()
    }

    Rectangle {
        id: panel
        objectName: "downloadChoicePanel"
        x: root.panelRect.x
        y: root.panelRect.y
        width: implicitWidth
        height: implicitHeight
        implicitWidth: 260
        implicitHeight: rows.implicitHeight + 12
        radius: 14
        color: AppColors.raised
        border.color: AppColors.outline
        border.width: 1

        property bool open: false
        Component.onCompleted: open = true
        readonly property bool showing: open && !root.route.finished
        opacity: showing ? 1 : 0
        scale: showing ? 1 : 0.96
        transformOrigin: Item.TopRight
        Behavior on opacity { NumberAnimation { duration: AppMotion.reducedMotion ? 0 : root.route.transitionMs } }
        Behavior on scale { NumberAnimation { duration: AppMotion.reducedMotion ? 0 : root.route.transitionMs; easing.type: Easing.OutCubic } }

        MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

        Column {
            id: rows
            y: 6
            width: parent.width
            Repeater {
                model: root.route.rows
                delegate: Item {
                    id: rowItem
                    required property var modelData
                    required property int index
                    readonly property bool inert: modelData.route === "none"
                    objectName: "downloadChoiceRow-" + modelData.route
                    width: rows.width
                    height: 58

                    Rectangle {
                        visible: rowItem.index > 0
                        x: 14
                        width: parent.width - 28
                        height: 1
                        color: AppColors.outline
                    }
                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: 4
                        radius: 10
                        color: tapper.pressed && !rowItem.inert ? AppColors.selection : "transparent"
                    }
                    Column {
                        x: 16
                        width: parent.width - 32 - (chevron.visible ? 20 : 0)
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: rowItem.modelData.title
                            color: rowItem.inert ? AppColors.muted : AppColors.text
                            font: AppTypography.bodyStyle(15, {"weight": 600}).font
                        }
                        Text {
                            width: parent.width
                            elide: Text.ElideRight
                            textFormat: Text.PlainText
                            text: rowItem.modelData.detail
                            color: AppColors.muted
                            font: AppTypography.bodyStyle(12.5).font
                        }
                    }
                    AppIcon {
                        id: chevron
                        visible: !!rowItem.modelData.chevron
                        anchors.right: parent.right
                        anchors.rightMargin: 14
                        anchors.verticalCenter: parent.verticalCenter
                        icon: "chevron-right"
                        size: 14
                        color: AppColors.muted
                    }
                    MouseArea {
                        id: tapper
                        anchors.fill: parent
                        enabled: !rowItem.inert
                        onClicked: root.route.choose(rowItem.modelData.route)
                    }
                }
            }
        }
    }
}
}
