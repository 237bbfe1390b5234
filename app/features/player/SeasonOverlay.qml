import QtQuick
import QtQuick.Controls
import Quorvane

// The season overlay: every season variant in a list over the episode
// browser, the current one large and bright near the middle. A row answers
// its season; a tap anywhere else or on the close button answers none.
Item {
    id: root
    objectName: "seasonOverlay"

    property var rows: []
    property real initialOffset: 0
    property LayerAnswer answer
    readonly property real rowHeight: 62.4
    property bool closing: false

    opacity: 0
    focus: true
    Accessible.name: "Close seasons"

    NumberAnimation on opacity {
        id: fadeIn
        from: 0
        to: 1
        duration: 160
        easing.type: Easing.OutCubic
        running: true
    }

    NumberAnimation {
        id: fadeOut
        target: root
        property: "opacity"
        to: 0
        duration: 200
        easing.type: Easing.InCubic
        onFinished: root.leave()
    }

    function leave() {
        const view = root.StackView.view
        if (view && root.StackView.index > 0)
            view.pop(view.get(root.StackView.index - 1), StackView.Immediate)
    }

    function close(row) {
        if (closing)
            return
        closing = true
        if (row !== undefined && root.answer)
            root.answer.give(row)
        fadeIn.stop()
        fadeOut.start()
    }

    Keys.onEscapePressed: close()

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(0, 0, 0, 0.86)
    }

    MouseArea {
        objectName: "seasonOverlayBarrier"
        anchors.fill: parent
        onClicked: root.close()
    }

    ListView {
        id: list
        objectName: "seasonOverlayList"
        anchors.fill: parent
        model: root.rows
        // Empty space above and below the rows, so that the first and last
        // rows can reach the middle; taps there close the overlay.
        readonly property real pad: Math.max(0, root.height / 2 - root.rowHeight)
        // The offset from the top, the space above included.
        readonly property real scrollOffset: contentY - originY
        boundsBehavior: Flickable.StopAtBounds
        header: MouseArea {
            width: ListView.view.width
            height: list.pad
            onClicked: root.close()
        }
        footer: MouseArea {
            width: ListView.view.width
            height: list.pad
            onClicked: root.close()
        }
        Component.onCompleted: {
            const extent = Math.max(0, list.contentHeight - list.height)
            list.contentY = list.originY + Math.max(0, Math.min(root.initialOffset, extent))
        }

        delegate: Item {
            required property var modelData
            required property int index
            objectName: "seasonRow" + index
            width: ListView.view.width
            height: root.rowHeight

            Text {
                anchors.centerIn: parent
                width: parent.width - 40
                horizontalAlignment: Text.AlignHCenter
                elide: Text.ElideRight
                maximumLineCount: 1
                textFormat: Text.PlainText
                text: modelData.label
                font.family: "RobotoMono"
                font.pixelSize: modelData.current ? 26 : 21
                font.bold: modelData.current
                color: modelData.current ? "white" : Qt.rgba(1, 1, 1, 0.55)
            }

            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: root.close(index)
            }
        }
    }

    Rectangle {
        objectName: "seasonOverlayClose"
        width: 62
        height: 62
        radius: 31
        color: "white"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 32

        AppIcon {
            anchors.centerIn: parent
            icon: "close"
            size: 24
            strokeWidth: 2.2
            color: "black"
        }

        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: root.close()
        }
    }
}
