import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quorvane

// "Circle": the circle's face and name (editable by the owner), the invite
// link with "Copy", the members (the owner's "Remove"), "Add people" with a
// search and its found rows, and "Leave circle". The barrier and drags do
// not close it; Close (and Escape) sends a changed name first.
CircleSheetFrame {
    id: sheet
    objectName: "circleSettingsPopup"
    property var sheetState: null
    title: "Circle"
    locked: true
    closeTap: function () { sheet.sheetState.close() }

    Connections {
        target: sheet.sheetState
        function onDone(left) { sheet.answer = left; sheet.close() }
    }

    component SectionLabel: Text {
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.bodyStyle(11, {weight: 600, letterSpacing: 0.8}).font
        topPadding: 18
        bottomPadding: 6
    }
    component TextAction: Tactile {
        id: action
        property string label: ""
        property color tint: AppColors.accent
        implicitWidth: actionText.implicitWidth + 16
        implicitHeight: 34
        Accessible.role: Accessible.Button
        Accessible.name: label
        Text {
            id: actionText
            anchors.centerIn: parent
            text: action.label
            textFormat: Text.PlainText
            color: action.tint
            font: AppTypography.bodyStyle(13, {weight: 600}).font
        }
    }
    component PersonRow: Item {
        id: person
        property var row: ({})
        default property alias trailing: trailingSlot.data
        width: parent ? parent.width : 0
        height: 46
        CircleFace {
            id: face
            anchors.verticalCenter: parent.verticalCenter
            size: 30
            image: person.row.image || ""
            initial: person.row.initial || "?"
        }
        Text {
            objectName: "personLabel"
            x: 42
            width: parent.width - x - trailingSlot.width - 8
            anchors.verticalCenter: parent.verticalCenter
            text: person.row.label || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            color: AppColors.text
            font: AppTypography.bodyStyle(14, {weight: 500}).font
        }
        Item {
            id: trailingSlot
            anchors.right: parent.right
            width: childrenRect.width
            height: parent.height
        }
    }

    Flickable {
        id: scroller
        objectName: "circleSettingsSheet"
        width: parent.width
        height: Math.min(form.height, sheet.contentMaxHeight)
        contentHeight: form.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: form
            x: 20
            width: parent.width - 40
            topPadding: 4
            bottomPadding: 20

            Row {
                width: parent.width
                spacing: 12
                CircleFace {
                    objectName: "circleSettingsFace"
                    anchors.verticalCenter: parent.verticalCenter
                    size: 46
                    image: sheet.sheetState ? sheet.sheetState.image : ""
                    initial: sheet.sheetState ? sheet.sheetState.initial : "?"
                }
                CircleSheetField {
                    id: nameField
                    objectName: "circleSettingsName"
                    width: parent.width - 58
                    readOnly: !(sheet.sheetState && sheet.sheetState.isOwner)
                    Component.onCompleted: text = sheet.sheetState ? sheet.sheetState.startName : ""
                    onEdited: function (text) { sheet.sheetState.name = text }
                }
            }

            Item { width: 1; height: 12; visible: invite.visible }
            Rectangle {
                id: invite
                objectName: "circleSettingsInvite"
                visible: sheet.sheetState && sheet.sheetState.inviteUrl.length > 0
                width: parent.width
                height: 46
                radius: 12
                color: AppColors.background
                border.width: 1
                border.color: AppColors.outline
                AppIcon {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    icon: "link"
                    size: 18
                    strokeWidth: 1.8
                    color: AppColors.accent
                }
                Text {
                    objectName: "circleSettingsInviteUrl"
                    x: 42
                    width: parent.width - x - copy.width - 14
                    anchors.verticalCenter: parent.verticalCenter
                    text: sheet.sheetState ? sheet.sheetState.inviteUrl : ""
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(13).font
                }
                TextAction {
                    id: copy
                    objectName: "circleSettingsCopy"
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.verticalCenter
                    label: sheet.sheetState && sheet.sheetState.copied ? "Copied" : "Copy"
                    tap: function () { sheet.sheetState.copyInvite() }
                }
            }

            SectionLabel {
                objectName: "circleSettingsMembersHeading"
                text: ("Members · " + (sheet.sheetState ? sheet.sheetState.memberCount : 0)).toUpperCase()
            }
            Repeater {
                model: sheet.sheetState ? sheet.sheetState.members : []
                delegate: PersonRow {
                    objectName: "memberRow"
                    row: modelData
                    width: form.width
                    Row {
                        height: 46
                        spacing: 8
                        Text {
                            objectName: "memberOwnerTag"
                            visible: modelData.owner
                            anchors.verticalCenter: parent.verticalCenter
                            text: "OWNER"
                            textFormat: Text.PlainText
                            color: AppColors.accent
                            font: AppTypography.bodyStyle(10, {weight: 700, letterSpacing: 0.8}).font
                        }
                        BusySpinner {
                            objectName: "memberSpinner"
                            visible: modelData.busy
                            anchors.verticalCenter: parent.verticalCenter
                            size: 16
                            color: AppColors.muted
                        }
                        TextAction {
                            objectName: "memberRemove"
                            visible: !modelData.busy && modelData.removable
                            anchors.verticalCenter: parent.verticalCenter
                            label: "Remove"
                            tint: AppColors.muted
                            tap: function () { sheet.sheetState.remove(modelData.userId) }
                        }
                    }
                }
            }

            SectionLabel { text: "ADD PEOPLE" }
            CircleSheetField {
                objectName: "circleSettingsSearch"
                width: parent.width
                hint: "Search by @username or name…"
                onEdited: function (text) { sheet.sheetState.searchEdited(text) }
            }
            Item { width: 1; height: 6 }
            Repeater {
                model: sheet.sheetState ? sheet.sheetState.found : []
                delegate: PersonRow {
                    objectName: "foundRow"
                    row: modelData
                    width: form.width
                    Item {
                        width: 64
                        height: 46
                        Tactile {
                            objectName: "foundAdd"
                            visible: !modelData.busy
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: 58
                            height: 30
                            tap: modelData.busy ? null : function () { sheet.sheetState.add(modelData.userId) }
                            Accessible.role: Accessible.Button
                            Accessible.name: "Add"
                            Rectangle {
                                width: 58
                                height: 30
                                radius: 15
                                color: AppColors.text
                                Text {
                                    anchors.centerIn: parent
                                    text: "Add"
                                    textFormat: Text.PlainText
                                    color: AppColors.background
                                    font: AppTypography.bodyStyle(13, {weight: 700}).font
                                }
                            }
                        }
                        BusySpinner {
                            objectName: "foundSpinner"
                            visible: modelData.busy
                            anchors.right: parent.right
                            anchors.rightMargin: 20
                            anchors.verticalCenter: parent.verticalCenter
                            size: 16
                            color: AppColors.muted
                        }
                    }
                }
            }

            Item { width: 1; height: 18 }
            Tactile {
                objectName: "circleSettingsLeave"
                anchors.horizontalCenter: parent.horizontalCenter
                width: leaveRow.implicitWidth + 20
                height: 40
                tap: function () { sheet.sheetState.leave() }
                Accessible.role: Accessible.Button
                Accessible.name: "Leave circle"
                Row {
                    id: leaveRow
                    anchors.centerIn: parent
                    spacing: 8
                    AppIcon { anchors.verticalCenter: parent.verticalCenter; icon: "log-out"; size: 18; strokeWidth: 1.8; color: AppColors.danger }
                    Text {
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Leave circle"
                        textFormat: Text.PlainText
                        color: AppColors.danger
                        font: AppTypography.bodyStyle(14, {weight: 600}).font
                    }
                }
            }
        }
    }
}
