import QtQuick
import Quorvane

// Five stars that show a rating in half stars and, when rateable and not
// busy, preview the step under the pointer and take a tap as a rating.
Item {
    id: root
    objectName: "starRating"
    property real value: 0
    property real size: 24
    property bool rateable: false
    property bool busy: false
    // The step under the pointer; 0 for none.
    property int hover: 0
    signal rate(int step)

    readonly property bool interactive: rateable && !busy
    readonly property real shown: hover > 0 ? hover / 2 : value

    implicitWidth: StarMath.boxWidth(size)
    implicitHeight: StarMath.boxHeight(size)
    width: implicitWidth
    height: implicitHeight

    // When a write ends the preview follows where the pointer is now.
    onInteractiveChanged: {
        if (interactive)
            hover = area.containsMouse ? StarMath.zoneAt(area.mouseX, width) : 0
    }

    Row {
        anchors.centerIn: parent
        spacing: 8
        Repeater {
            model: 5
            Item {
                objectName: "star" + index
                required property int index
                readonly property real fill: StarMath.drawnFill(root.shown, index)
                width: root.size
                height: root.size
                StarGlyph {
                    anchors.fill: parent
                    color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.88)
                }
                Item {
                    visible: parent.fill > 0
                    width: parent.width * parent.fill
                    height: parent.height
                    clip: parent.fill < 1
                    StarGlyph {
                        width: root.size
                        height: root.size
                        color: AppColors.accent
                    }
                }
            }
        }
    }

    MouseArea {
        id: area
        anchors.fill: parent
        enabled: root.rateable
        hoverEnabled: true
        cursorShape: root.interactive ? Qt.PointingHandCursor : Qt.ArrowCursor
        onPositionChanged: function (mouse) {
            if (root.interactive)
                root.hover = StarMath.zoneAt(mouse.x, width)
        }
        onExited: {
            if (root.interactive)
                root.hover = 0
        }
        onClicked: function (mouse) {
            if (root.interactive)
                root.rate(StarMath.zoneAt(mouse.x, width))
        }
    }
}
