import QtQuick
import QtQuick.Controls
import Quorvane

// A modal bottom sheet over black (70 % unless barrierOpacity says otherwise): rounded top corners, a grab
// handle, at most maxFraction of the window's height. The barrier, Escape and
// a drag down on the handle dismiss it (answer stays undefined); a sheet's own
// close button sets `answer` first. Without dragToClose the handle is not
// drawn and a drag does nothing.
Popup {
    id: sheet
    property real maxFraction: 0.8
    property real barrierOpacity: 0.7
    property bool dragToClose: true
    property var answer: undefined
    default property alias body: holder.data
    readonly property real bodyMaxHeight: (parent ? parent.height : 600) * maxFraction - 28

    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    width: Math.min(parent ? parent.width : 640, 640)
    x: ((parent ? parent.width : width) - width) / 2
    y: (parent ? parent.height : height) - height
    height: Math.min(holder.childrenRect.height + 28, (parent ? parent.height : 600) * maxFraction)
    padding: 0

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, sheet.barrierOpacity) }
    background: Rectangle {
        color: AppColors.raised
        radius: 22
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: 22
            color: parent.color
        }
    }
    enter: Transition { NumberAnimation { property: "opacity"; from: 0; to: 1; duration: AppMotion.reducedMotion ? 0 : 160 } }

    contentItem: Item {
        Item {
            objectName: "sheetHandleArea"
            width: parent.width
            height: 28
            Rectangle {
                objectName: "sheetHandle"
                visible: sheet.dragToClose
                anchors.horizontalCenter: parent.horizontalCenter
                y: 10
                width: 40
                height: 4
                radius: 2
                color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.25)
            }
            DragHandler {
                property real pulled: 0
                enabled: sheet.dragToClose
                target: null
                xAxis.enabled: false
                onCentroidChanged: if (active) pulled = centroid.scenePosition.y - centroid.scenePressPosition.y
                onActiveChanged: {
                    if (!active && pulled > 40)
                        sheet.close()
                    pulled = 0
                }
            }
        }
        Item {
            id: holder
            y: 28
            width: parent.width
            height: parent.height - 28
        }
    }
}
