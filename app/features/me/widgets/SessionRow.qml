import QtQuick
import Quorvane

// One signed-in device: its icon, label (with "This device" on the current
// session), last activity, IP address and, when it may be ended, a round
// terminate control.
Item {
    id: row
    property var session: ({})
    property var terminate: null

    width: parent ? parent.width : 300
    height: Math.max(column.implicitHeight, 34) + 20

    AppIcon {
        objectName: "sessionIcon"
        y: 12
        icon: row.session.device === "Mobile" ? "phone" : "monitor"
        size: 22
        color: AppColors.text
    }
    Column {
        id: column
        x: 36
        y: 10
        width: row.width - x - (endButton.visible ? endButton.width + 12 : 0)
        spacing: 2
        Row {
            width: parent.width
            spacing: 8
            Text {
                objectName: "sessionLabel"
                width: Math.min(implicitWidth, parent.width - (thisDevice.visible ? thisDevice.width + 8 : 0))
                text: row.session.label || ""
                textFormat: Text.PlainText
                color: AppColors.text
                font: AppTypography.headStyle(14, {weight: 700}).font
                elide: Text.ElideRight
                maximumLineCount: 1
            }
            Rectangle {
                id: thisDevice
                objectName: "thisDevicePill"
                visible: row.session.current === true
                anchors.verticalCenter: parent.verticalCenter
                width: thisDeviceText.implicitWidth + 14
                height: 20
                radius: height / 2
                color: AppColors.alpha(AppColors.accent, 0.16)
                Text {
                    id: thisDeviceText
                    anchors.centerIn: parent
                    text: "This device"
                    textFormat: Text.PlainText
                    color: AppColors.accent
                    font: AppTypography.headStyle(11, {weight: 600, letterSpacing: 0}).font
                }
            }
        }
        Text {
            objectName: "sessionLastActive"
            visible: text.length > 0
            width: parent.width
            text: row.session.lastActive || ""
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(13).font
            elide: Text.ElideRight
            maximumLineCount: 1
        }
        Text {
            objectName: "sessionIp"
            visible: text.length > 0
            width: parent.width
            text: row.session.ipAddress || ""
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(12).font
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 8
            horizontalAlignment: Text.AlignLeft
        }
    }
    Tactile {
        id: endButton
        objectName: "sessionTerminate"
        visible: row.terminate !== null && row.terminate !== undefined
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        width: 32
        height: 32
        tap: visible ? function() { row.terminate() } : null
        Accessible.role: Accessible.Button
        Accessible.name: "Terminate the session on " + (row.session.label || "")
        Rectangle {
            width: 32
            height: 32
            radius: 16
            color: "transparent"
            border.width: 1
            border.color: AppColors.danger
            AppIcon { anchors.centerIn: parent; icon: "close"; size: 14; color: AppColors.danger }
        }
    }
}
