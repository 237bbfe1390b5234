import QtQuick
import Quorvane

// The frame every card of a profile shares: a rounded box on the surface
// colour with an outline hairline, its content inset by 18 pixels.
Rectangle {
    id: frame
    default property alias content: body.data
    property real inset: 18
    width: parent ? parent.width : 0
    height: body.childrenRect.height + inset * 2
    radius: 20
    color: AppColors.surface
    border.width: 1
    border.color: AppColors.outline
    Item {
        id: body
        x: frame.inset
        y: frame.inset
        width: frame.width - frame.inset * 2
        height: childrenRect.height
    }
}
