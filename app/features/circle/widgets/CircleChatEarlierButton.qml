import QtQuick
import Quorvane

// The control at the top of a chat's list that brings older messages:
// "Earlier", or "Loading…" (ignoring taps) while they load.
Item {
    id: root
    objectName: "circleChatEarlier"
    property bool loading: false
    property var pressed: null
    implicitHeight: 48
    height: implicitHeight

    Tactile {
        objectName: "earlierButton"
        anchors.centerIn: parent
        width: pill.width
        height: 44
        tap: root.loading ? null : function () { if (root.pressed) root.pressed() }
        Accessible.role: Accessible.Button
        Accessible.name: "Load earlier messages"
        Rectangle {
            id: pill
            y: 8
            width: earlierText.implicitWidth + 28
            height: 28
            radius: 14
            color: AppColors.surface
            border.width: 1
            border.color: AppColors.outline
            Text {
                id: earlierText
                objectName: "earlierLabel"
                anchors.centerIn: parent
                text: root.loading ? "Loading…" : "Earlier"
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(12, {weight: 600}).font
            }
        }
    }
}
