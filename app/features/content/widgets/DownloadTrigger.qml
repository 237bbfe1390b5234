import QtQuick
import Quorvane

// The round download button of a file row: opens the file's download menu;
// a spinner while its copy or start runs.
Item {
    id: root
    objectName: "downloadTrigger"
    property var file: ({})
    readonly property bool busy: triggerState.busy

    implicitWidth: 40
    implicitHeight: 40

    DownloadTriggerState {
        id: triggerState
        file: root.file
        button: root
    }

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: tapper.pressed ? AppColors.selection : AppColors.control
    }
    AppIcon {
        visible: !triggerState.busy
        anchors.centerIn: parent
        icon: "download"
        size: 17
        color: AppColors.text
    }
    BusySpinner {
        visible: triggerState.busy
        anchors.centerIn: parent
        size: 16
        color: AppColors.text
    }
    MouseArea {
        id: tapper
        anchors.fill: parent
        Accessible.role: Accessible.Button
        Accessible.name: "Download"
        onClicked: triggerState.openMenu()
    }
}
