import QtQuick
import Quorvane

// The search layer over the whole window. Searching itself comes with the
// search screens; until then the layer shows its name. A tap on the barrier
// or Escape closes it.
Item {
    id: overlay
    objectName: "searchOverlay"

    signal dismissed()
    property bool closing: false

    function close() {
        if (closing)
            return
        closing = true
        dismissed()
    }

    anchors.fill: parent
    z: 900
    opacity: 0
    Component.onCompleted: { opacity = 1; keys.forceActiveFocus() }
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    MouseArea {
        objectName: "searchBarrier"
        anchors.fill: parent
        Accessible.role: Accessible.Button
        Accessible.name: "Close search"
        onClicked: overlay.close()
    }

    Rectangle {
        objectName: "searchPanel"
        width: Math.min(overlay.width - 32, 640)
        height: 120
        anchors.horizontalCenter: parent.horizontalCenter
        y: 72
        radius: 18
        color: AppColors.raised
        border.width: 1
        border.color: AppColors.outline

        MouseArea { anchors.fill: parent } // taps on the panel stay in it

        Text {
            anchors.centerIn: parent
            text: "Search"
            color: AppColors.text
            font: AppTypography.headStyle(22, {weight: 600}).font
        }
    }

    Item {
        id: keys
        focus: true
        Keys.onEscapePressed: overlay.close()
    }
}
