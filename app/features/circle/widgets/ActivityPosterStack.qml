import QtQuick
import Quorvane

// Several posters of one group: the first four, ringed, each 20 pixels right
// of the one before and drawn over it, and a chevron pointing down (folded)
// or up (unfolded). One tap target; announced as the number of all titles.
Tactile {
    id: root
    objectName: "activityPosterStack"
    property var posters: []
    property bool expanded: false
    property var action: null
    readonly property int shown: Math.min(4, posters.length)
    readonly property real stackWidth: shown > 0 ? (shown - 1) * 20 + 32 : 0
    readonly property string accessibleLabel: posters.length + " titles"

    width: stackWidth + 6 + 16
    height: 48
    pressedScale: 0.96
    tap: root.action
    Accessible.role: root.action ? Accessible.Button : Accessible.StaticText
    Accessible.name: root.accessibleLabel
    Accessible.checkable: true
    Accessible.checked: root.expanded

    Item {
        objectName: "activityStackPosters"
        width: root.stackWidth
        height: 48
        Repeater {
            model: root.shown
            ActivityPoster {
                required property int index
                x: index * 20
                z: index
                width: 32
                height: 48
                url: root.posters[index] || ""
                ringed: true
            }
        }
    }
    AppIcon {
        objectName: "activityStackChevron"
        x: root.stackWidth + 6
        anchors.verticalCenter: parent.verticalCenter
        icon: "chevron-down"
        rotation: root.expanded ? 180 : 0
        size: 16
        strokeWidth: 1.8
        color: AppColors.muted
    }
}
