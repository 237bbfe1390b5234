import QtQuick
import Quorvane

// The wide hero's mute toggle: a 44 px disc that brightens under the pointer.
Tactile {
    id: root
    property bool muted: true
    signal tapped()

    width: 44
    height: 44
    tap: function () { root.tapped() }
    Accessible.role: Accessible.Button
    Accessible.name: muted ? "Unmute trailer" : "Mute trailer"

    HoverHandler { id: hover }

    Rectangle {
        width: 44
        height: 44
        radius: 22
        color: AppColors.alpha(AppColors.surface, hover.hovered ? 0.92 : 0.72)
        border.width: 1
        border.color: AppColors.alpha(AppColors.text, hover.hovered ? 0.28 : 0.14)
        Behavior on color { ColorAnimation { duration: 120 } }
        Behavior on border.color { ColorAnimation { duration: 120 } }
        AppIcon {
            anchors.centerIn: parent
            icon: root.muted ? "volume-off" : "volume-on"
            size: 20
            strokeWidth: 1.8
            color: AppColors.text
        }
    }
}
