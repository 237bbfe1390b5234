import QtQuick
import Quorvane

// The circle sheets' button: accent fill, strong while allowed and faded
// while not (then it does nothing), its label in the page colour; `busy`
// shows a small spinner in place of the label.
Tactile {
    id: button

    property string label: ""
    property bool allowed: true
    property bool busy: false
    property var action: null

    implicitWidth: 200
    implicitHeight: 48
    tap: allowed ? function () { if (button.action) button.action() } : null

    Accessible.role: Accessible.Button
    Accessible.name: label
    // Not allowed: disabled, so assistive technology says so too.
    enabled: allowed

    Rectangle {
        objectName: "circleSheetButtonFill"
        width: button.width
        height: button.height
        radius: 14
        color: AppColors.accent
        opacity: button.allowed ? 1 : 0.4
    }
    Text {
        objectName: "circleSheetButtonLabel"
        anchors.centerIn: parent
        visible: !button.busy
        text: button.label
        textFormat: Text.PlainText
        color: AppColors.background
        font: AppTypography.headStyle(15, {weight: 700}).font
    }
    BusySpinner {
        objectName: "circleSheetButtonSpinner"
        anchors.centerIn: parent
        visible: button.busy
        size: 20
        color: AppColors.background
    }
}
