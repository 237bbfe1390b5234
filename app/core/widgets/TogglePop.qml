import QtQuick
import Quorvane

// Pops its content when `value` flips: a swell when it turns on, a dip when
// it turns off. Children read `t` (0 = off, 1 = on) to blend with the flip.
Item {
    id: root

    default property alias content: holder.data
    property bool value: false
    property real amount: 0.09
    property int duration: 220
    readonly property real t: motion.t
    readonly property real popScale: motion.scale

    implicitWidth: holder.childrenRect.width
    implicitHeight: holder.childrenRect.height

    PopMotion {
        id: motion
        value: root.value
        amount: root.amount
        duration: root.duration
    }

    Item {
        id: holder
        objectName: "popContent"
        anchors.fill: parent
        scale: motion.scale
    }
}
