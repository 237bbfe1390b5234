import QtQuick
import QtQuick.Controls
import Quorvane

// The frame of the circle sheets: a bottom sheet over black at 70 %, a panel
// in the sheet colour with a hairline border and rounded top corners, and a
// header with the title and a "Close" cross. The close button runs
// `closeTap` when one is given, else closes without an answer. A locked
// sheet ignores the barrier and drags; Escape runs its close step.
ContentBottomSheet {
    id: frame

    property string title: ""
    property var closeTap: null
    property bool locked: false
    // The height left for the content under the header.
    readonly property real contentMaxHeight: bodyMaxHeight - header.height
    default property alias content: slot.data

    function runClose() {
        if (frame.closeTap)
            frame.closeTap()
        else
            frame.close()
    }

    maxFraction: 0.88
    dragToClose: !locked
    closePolicy: locked ? Popup.NoAutoClose : (Popup.CloseOnEscape | Popup.CloseOnPressOutside)
    background: Rectangle {
        color: AppColors.raised
        radius: 22
        border.width: 1
        border.color: AppColors.outline
        // Square, borderless bottom corners: the panel runs off the window's edge.
        Rectangle {
            x: 1
            anchors.bottom: parent.bottom
            width: parent.width - 2
            height: 22
            color: parent.color
        }
        Rectangle { anchors.bottom: parent.bottom; x: 0; width: 1; height: 22; color: AppColors.outline }
        Rectangle { anchors.bottom: parent.bottom; anchors.right: parent.right; width: 1; height: 22; color: AppColors.outline }
    }

    // The window's Escape calls this on a sheet that does not close on
    // Escape by itself (a locked one): its close step runs.
    function escapePressed() {
        frame.runClose()
    }

    body: [
        Item {
            id: header
            objectName: "circleSheetHeader"
            width: parent.width
            height: 48
            Text {
                objectName: "circleSheetTitle"
                x: 20
                width: parent.width - 84
                anchors.verticalCenter: parent.verticalCenter
                text: frame.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppColors.text
                font: AppTypography.headStyle(19, {weight: 700, letterSpacing: -0.3}).font
            }
            Tactile {
                objectName: "circleSheetClose"
                anchors.right: parent.right
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                width: 40
                height: 40
                tap: function () { frame.runClose() }
                Accessible.role: Accessible.Button
                Accessible.name: "Close"
                AppIcon { anchors.centerIn: parent; icon: "close"; size: 18; strokeWidth: 2; color: AppColors.muted }
            }
        },
        Item {
            id: slot
            y: header.height
            width: parent.width
            height: childrenRect.height
        }
    ]
}
