import QtQuick
import QtQuick.Controls
import Quorvane

// The page of an open download menu (see showDownloadChoice), a popup over
// the whole window so that it also sits above the download sheet: a barrier
// that closes the menu at the first press outside the panel, and the card of
// routes next to the button.
Popup {
    id: root

    required property DownloadChoiceRoute route
    readonly property rect panelRect: route.place(card.implicitWidth, card.implicitHeight, width, height)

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

    Item {
        id: card
        objectName: "downloadChoicePanel"
        x: root.panelRect.x
        y: root.panelRect.y
        width: implicitWidth
        height: implicitHeight
        // At least 272 wide and as wide as its widest row needs (its texts
        // are never cut), within the space beside the window's edges.
        implicitWidth: {
            let wanted = 272
            for (let i = 0; i < rows.children.length; ++i)
                wanted = Math.max(wanted, rows.children[i].wantedWidth || 0)
            return Math.max(0, Math.min(wanted, root.width - 24))
        }
        implicitHeight: rows.implicitHeight

        property bool open: false
        Component.onCompleted: open = true
        readonly property bool showing: open && !root.route.finished
        opacity: showing ? 1 : 0
        scale: showing ? 1 : 0.96
        transformOrigin: Item.TopRight
        Behavior on opacity { NumberAnimation { duration: AppMotion.reducedMotion ? 0 : root.route.transitionMs; easing.type: Easing.OutCubic } }
        Behavior on scale { NumberAnimation { duration: AppMotion.reducedMotion ? 0 : root.route.transitionMs; easing.type: Easing.OutCubic } }

        SoftShadow { radius: 16; blur: 18; offsetY: 8; color: Qt.rgba(0, 0, 0, 0.45) }

        Rectangle {
            id: face
            objectName: "downloadChoiceCard"
            anchors.fill: parent
            radius: 16
            color: AppColors.raised
            border.color: AppColors.outline
            border.width: 1
            clip: true

            MouseArea { anchors.fill: parent; acceptedButtons: Qt.AllButtons }

            Column {
                id: rows
                width: parent.width
                Repeater {
                    model: root.route.rows
                    delegate: Tactile {
                        id: rowItem
                        required property var modelData
                        readonly property bool inert: modelData.route === "none"
                        readonly property real wantedWidth: 58 + Math.ceil(Math.max(title.implicitWidth, detail.implicitWidth))
                                                            + 14 + (chevron.visible ? 20 : 0)
                        objectName: "downloadChoiceRow-" + modelData.route
                        width: rows.width
                        height: 62
                        pressedScale: 0.98
                        // Closes the menu first, then runs the row's action.
                        tap: inert ? null : function () { root.route.choose(rowItem.modelData.route) }
                        Accessible.role: Accessible.Button
                        Accessible.name: modelData.title

                        Rectangle {
                            objectName: "downloadChoiceLine"
                            visible: !!rowItem.modelData.lineAbove
                            x: 14
                            width: rowItem.width - 28
                            height: 1
                            color: AppColors.outline
                        }
                        Rectangle {
                            id: disc
                            x: 14
                            y: (rowItem.height - height) / 2
                            width: 32
                            height: 32
                            radius: 16
                            color: rowItem.modelData.accent ? AppColors.accent : AppColors.control
                            AppIcon {
                                anchors.centerIn: parent
                                size: 15
                                icon: rowItem.modelData.icon
                                color: rowItem.modelData.accent ? AppColors.background : AppColors.text
                            }
                        }
                        Column {
                            x: 58
                            width: rowItem.width - 58 - 14 - (chevron.visible ? 20 : 0)
                            y: (rowItem.height - height) / 2
                            spacing: 2
                            Text {
                                id: title
                                objectName: "downloadChoiceTitle"
                                width: parent.width
                                elide: Text.ElideRight
                                textFormat: Text.PlainText
                                text: rowItem.modelData.title
                                color: rowItem.inert ? AppColors.muted : AppColors.text
                                font: AppTypography.bodyStyle(14.5, {"weight": rowItem.inert ? 600 : 700}).font
                            }
                            Text {
                                id: detail
                                objectName: "downloadChoiceDetail"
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
                            x: rowItem.width - 14 - width
                            y: (rowItem.height - height) / 2
                            icon: "chevron-right"
                            size: 14
                            color: AppColors.muted
                        }
                    }
                }
            }
        }
    }
    }
}
