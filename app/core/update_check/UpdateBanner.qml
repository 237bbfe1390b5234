import QtQuick
import Quorvane

// The update near the top of the home feed: nothing while no update is
// offered, the card while one is, and a one-line strip while it downloads in
// the background. Changes grow or shrink the space and cross-fade.
Item {
    id: banner
    objectName: "updateBanner"

    readonly property alias logic: bannerState
    readonly property int duration: AppMotion.reducedMotion ? 0 : 220

    implicitWidth: 420
    implicitHeight: bannerState.mode === "none" ? 0 : content.implicitHeight
    height: implicitHeight
    clip: true

    Behavior on height {
        enabled: banner.duration > 0
        NumberAnimation { duration: banner.duration; easing.type: Easing.OutCubic }
    }

    UpdateBannerState {
        id: bannerState
    }

    Item {
        id: content
        width: banner.width
        implicitHeight: bannerState.mode === "strip" ? strip.implicitHeight : card.implicitHeight

        UpdateCard {
            id: card
            width: parent.width
            entry: bannerState.entry
            framed: true
            opacity: bannerState.mode === "card" ? 1 : 0
            visible: opacity > 0
            Behavior on opacity {
                enabled: banner.duration > 0
                NumberAnimation { duration: banner.duration; easing.type: Easing.OutCubic }
            }
        }

        UpdateMinimisedStrip {
            id: strip
            width: parent.width
            fraction: bannerState.fraction
            percentText: bannerState.percentText
            accessibleLabel: bannerState.stripLabel
            opacity: bannerState.mode === "strip" ? 1 : 0
            visible: opacity > 0
            onExpandRequested: bannerState.expand()
            Behavior on opacity {
                enabled: banner.duration > 0
                NumberAnimation { duration: banner.duration; easing.type: Easing.OutCubic }
            }
        }
    }
}
