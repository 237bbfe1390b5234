import QtQuick
import QtQuick.Templates as T
import Quorvane

// The client's stock sheet: the raised colour, top corners rounded by 24
// when it rises from the bottom edge.
T.Drawer {
    id: control

    parent: T.Overlay.overlay
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    topPadding: edge === Qt.BottomEdge ? 12 : 0

    enter: Transition { SmoothedAnimation { velocity: 5 } }
    exit: Transition { SmoothedAnimation { velocity: 5 } }

    background: Item {
        objectName: "sheetBackground"
        readonly property real radius: control.edge === Qt.BottomEdge ? AppTheme.components.sheetTopRadius : 0
        Rectangle {
            anchors.fill: parent
            anchors.bottomMargin: -parent.radius // square bottom corners
            radius: parent.radius
            color: AppTheme.components.sheetBackground
        }
        clip: true
    }

    T.Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.5) }
    T.Overlay.modeless: Rectangle { color: "transparent" }
}
