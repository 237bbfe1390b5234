import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvane

// The page of an open popover menu (see showLiquidMenu): a barrier over the
// whole window that dismisses the menu, and the frosted panel of items.
Item {
    id: root

    required property LiquidMenuRoute route
    property Item backdrop: null

    readonly property bool effectsAvailable: GraphicsInfo.api !== GraphicsInfo.Software
                                             && GraphicsInfo.api !== GraphicsInfo.Unknown
    readonly property var placement: route.placement
    readonly property rect panelRect: {
        const p = root.placement
        const w = Math.min(Math.max(root.widestItem, p.minWidth), Math.max(p.minWidth, p.maxWidth))
        const h = Math.min(list.implicitHeight + 10, p.maxHeight)
        const x = p.rightAligned ? root.width - p.rightInset - w : p.left
        const y = p.below ? p.top : p.bottomEdge - h
        return Qt.rect(x, y, w, h)
    }

    // The natural width of the widest item: every item is that wide.
    readonly property real widestItem: {
        let w = 0
        for (let i = 0; i < repeater.count; ++i) {
            const item = repeater.itemAt(i)
            if (item)
                w = Math.max(w, item.implicitWidth)
        }
        return w
    }

    anchors.fill: parent
    z: 2000
    focus: true

    Binding {
        target: root.route
        property: "overlaySize"
        value: Qt.size(root.width, root.height)
    }

    Keys.onEscapePressed: root.route.dismiss()

    // The keyboard: Up and Down move a highlight between the items, starting
    // beside the selected one; Enter or Return picks the highlighted item
    // (with none highlighted it closes the menu, as Escape does).
    property int keyIndex: -1
    readonly property int selectedIndex: {
        const items = root.route.items
        for (let i = 0; i < items.length; ++i)
            if (items[i].selected)
                return i
        return -1
    }
    function moveHighlight(step) {
        const n = repeater.count
        if (n === 0)
            return
        let i = root.keyIndex >= 0 ? root.keyIndex + step
                                   : (root.selectedIndex >= 0 ? root.selectedIndex + step : (step > 0 ? 0 : n - 1))
        root.keyIndex = Math.max(0, Math.min(n - 1, i))
        const item = repeater.itemAt(root.keyIndex)
        if (item) {
            if (item.y < flick.contentY)
                flick.contentY = item.y
            else if (item.y + item.height > flick.contentY + flick.height)
                flick.contentY = item.y + item.height - flick.height
        }
    }
    function pickHighlighted() {
        const items = root.route.items
        if (root.keyIndex >= 0 && root.keyIndex < items.length)
            root.route.pick(items[root.keyIndex].value)
        else
            root.route.dismiss()
    }
    Keys.onUpPressed: moveHighlight(-1)
    Keys.onDownPressed: moveHighlight(1)
    Keys.onReturnPressed: pickHighlighted()
    Keys.onEnterPressed: pickHighlighted()

    // The barrier: a tap outside the panel dismisses the menu.
    MouseArea {
        objectName: "menuBarrier"
        anchors.fill: parent
        acceptedButtons: Qt.AllButtons
        onPressed: root.route.dismiss()
        Accessible.role: Accessible.Button
        Accessible.name: root.route.barrierLabel
        Accessible.onPressAction: root.route.dismiss()
    }

    Item {
        id: panel
        objectName: "menuPanel"
        x: root.panelRect.x
        y: root.panelRect.y
        width: root.panelRect.width
        height: root.panelRect.height

        property bool open: false
        Component.onCompleted: open = true
        readonly property bool showing: open && !root.route.finished

        opacity: showing ? 1 : 0
        scale: showing ? 1 : 0.95
        transformOrigin: root.placement.originY > 0
                         ? (root.placement.originX > 0 ? Item.BottomRight : Item.BottomLeft)
                         : (root.placement.originX > 0 ? Item.TopRight : Item.TopLeft)
        Behavior on opacity { NumberAnimation { duration: root.route.transitionMs } }
        Behavior on scale { NumberAnimation { duration: root.route.transitionMs; easing.type: Easing.OutCubic } }

        // Presses on the panel's own padding stay on the panel.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        SoftShadow {
            radius: 11
            blur: 16
            offsetY: 6
            color: Qt.rgba(0, 0, 0, 0.4)
        }

        // Frosted glass: what lies behind, blurred, under a translucent grey.
        Item {
            id: glass
            anchors.fill: parent
            layer.enabled: root.effectsAvailable
            layer.effect: OpacityMask {
                maskSource: Rectangle { width: glass.width; height: glass.height; radius: 11 }
            }

            Loader {
                anchors.fill: parent
                active: root.effectsAvailable && root.backdrop !== null
                sourceComponent: GaussianBlur {
                    radius: 8
                    samples: 17
                    deviation: 3
                    source: ShaderEffectSource {
                        sourceItem: root.backdrop
                        sourceRect: root.backdrop ? root.backdrop.mapFromItem(root, panel.x, panel.y, panel.width, panel.height)
                                                  : Qt.rect(0, 0, 0, 0)
                        live: true
                    }
                }
            }
        }

        Rectangle {
            anchors.fill: parent
            radius: 11
            color: Qt.rgba(50 / 255, 50 / 255, 53 / 255, 0.72)
        }

        // A faint gloss that fades out towards the middle.
        Rectangle {
            anchors.fill: parent
            radius: 11
            gradient: Gradient {
                GradientStop { position: 0.0; color: Qt.rgba(1, 1, 1, 0.07) }
                GradientStop { position: 0.5; color: Qt.rgba(1, 1, 1, 0) }
            }
        }

        Flickable {
            id: flick
            objectName: "menuScroller"
            anchors.fill: parent
            anchors.topMargin: 5
            anchors.bottomMargin: 5
            clip: true
            contentWidth: width
            contentHeight: list.implicitHeight
            interactive: contentHeight > height
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: list
                width: flick.width

                Repeater {
                    id: repeater
                    model: root.route.items
                    delegate: LiquidMenuItemView {
                        required property var modelData
                        required property int index
                        highlighted: index === root.keyIndex
                        width: list.width
                        entry: modelData
                        roomy: root.route.roomy
                        onPicked: root.route.pick(modelData.value)
                    }
                }
            }
        }

        // The rim, painted over the content.
        Rectangle {
            anchors.fill: parent
            radius: 11
            color: "transparent"
            border.width: 0.5
            border.color: Qt.rgba(1, 1, 1, 0.12)
        }
    }
}
