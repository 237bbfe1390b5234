import QtQuick
import Quorvane

// The round download button of a file row: opens the file's download menu;
// a spinner while its copy or start runs.
Tactile {
    id: root
    objectName: "downloadTrigger"
    property var file: ({})
    readonly property bool busy: triggerState.busy

    width: 40
    height: 40
    pressedScale: 0.9
    tap: function () { triggerState.openMenu() }
    Accessible.role: Accessible.Button
    Accessible.name: "Download"

    DownloadTriggerState {
        id: triggerState
        file: root.file
        button: root
    }

    Rectangle {
        width: 40
        height: 40
        radius: 20
        color: AppColors.control
        border.width: 1
        border.color: AppColors.outline
        AppIcon {
            visible: !triggerState.busy
            anchors.centerIn: parent
            icon: "download"
            size: 18
            color: AppColors.text
        }
        // The spinner is made only while busy: a list holds many buttons.
        Loader {
            active: triggerState.busy
            anchors.centerIn: parent
            sourceComponent: BusySpinner {
                objectName: "downloadTriggerSpinner"
                size: 18
                color: AppColors.text
            }
        }
    }
}
