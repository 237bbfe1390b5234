import QtQuick
import QtQuick.Controls
import Quorvane

// Puts the title into the user's lists, takes it out, or makes a new list
// that holds it. The close button answers whether any list holds the title.
ContentBottomSheet {
    id: sheet
    objectName: "listSheet"
    property alias contentId: listState.contentId
    readonly property alias sheetState: listState
    maxFraction: 0.8

    ListMembershipSheetState {
        id: listState
        Component.onCompleted: load()
    }
    onClosed: listState.markClosed()

    Column {
        width: parent.width
        Item {
            width: parent.width
            height: 44
            Rectangle {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: 4; height: 18; radius: 2
                color: AppColors.accent
            }
            Text {
                x: 32
                anchors.verticalCenter: parent.verticalCenter
                text: "Add to List"
                color: AppColors.text
                font: AppTypography.headStyle(18).font
            }
            Tactile {
                objectName: "listSheetClose"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                tap: function () { sheet.answer = listState.closeAnswer(); sheet.close() }
                Accessible.role: Accessible.Button
                Accessible.name: "Close"
                Rectangle {
                    width: 32; height: 32; radius: 16
                    color: Qt.rgba(1, 1, 1, 0.08)
                    AppIcon { anchors.centerIn: parent; size: 16; color: AppColors.text; icon: "close" }
                }
            }
        }
        Item {
            id: bodyBox
            width: parent.width
            height: Math.max(90, Math.min(listView.contentHeight + 8, sheet.bodyMaxHeight - 44 - createRow.height))
            Column {
                visible: listState.phase === "error"
                anchors.centerIn: parent
                spacing: 8
                Text {
                    objectName: "listSheetError"
                    text: "Couldn't load your lists. Check your connection."
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(14).font
                }
                Text {
                    objectName: "listSheetRetry"
                    anchors.horizontalCenter: parent.horizontalCenter
                    text: "Retry"
                    font.underline: true
                    color: AppColors.text
                    font.pixelSize: 14
                    TapHandler { onTapped: listState.load() }
                }
            }
            Text {
                objectName: "listSheetMessage"
                visible: listState.phase === "loading" || listState.phase === "empty"
                anchors.centerIn: parent
                text: listState.phase === "loading" ? "Loading your lists…" : "You don't have any lists yet. Create one below."
                color: AppColors.muted
                font: AppTypography.bodyStyle(14).font
            }
            ListView {
                id: listView
                objectName: "listSheetRows"
                visible: listState.phase === "shown"
                anchors.fill: parent
                clip: true
                model: listState.rows
                boundsBehavior: Flickable.StopAtBounds
                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    objectName: "listRow" + modelData.id
                    width: ListView.view.width
                    height: 58
                    TapHandler { onTapped: listState.toggle(row.modelData.id) }
                    Item {
                        x: 20
                        width: 22; height: 22
                        anchors.verticalCenter: parent.verticalCenter
                        Rectangle {
                            objectName: "listCheck"
                            visible: !row.modelData.pending
                            anchors.fill: parent
                            radius: 6
                            color: row.modelData.member ? AppColors.accent : "transparent"
                            border.width: row.modelData.member ? 0 : 1.5
                            border.color: AppColors.muted
                            Behavior on color { ColorAnimation { duration: AppMotion.reducedMotion ? 0 : 160 } }
                            AppIcon {
                                anchors.centerIn: parent
                                visible: row.modelData.member
                                size: 16; strokeWidth: 2.2; color: "white"
                                icon: [["path", {d: "M5 12.5L10 17.5L19 7.5", stroke: "currentColor"}]]
                            }
                        }
                        BusySpinner {
                            objectName: "listPending"
                            visible: row.modelData.pending
                            anchors.centerIn: parent
                            size: 18
                            color: AppColors.text
                        }
                    }
                    Column {
                        x: 56
                        width: parent.width - 56 - 52
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 2
                        Text {
                            width: parent.width
                            text: row.modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            color: AppColors.text
                            font: AppTypography.bodyStyle(15, {weight: 500}).font
                        }
                        Text {
                            text: row.modelData.countText
                            color: AppColors.muted
                            font: AppTypography.bodyStyle(12).font
                        }
                    }
                    AppIcon {
                        anchors.right: parent.right
                        anchors.rightMargin: 22
                        anchors.verticalCenter: parent.verticalCenter
                        size: 16; strokeWidth: 1.6; color: AppColors.muted
                        icon: row.modelData.isPrivate
                              ? [["rect", {x: "5", y: "11", width: "14", height: "9", rx: "2", stroke: "currentColor"}],
                                 ["path", {d: "M8 11V8a4 4 0 0 1 8 0v3", stroke: "currentColor"}]]
                              : [["circle", {cx: "12", cy: "12", r: "8.5", stroke: "currentColor"}],
                                 ["path", {d: "M3.5 12H20.5M12 3.5C14.5 6 14.5 18 12 20.5M12 3.5C9.5 6 9.5 18 12 20.5", stroke: "currentColor"}]]
                    }
                    Rectangle {
                        visible: row.index < listView.count - 1
                        x: 56
                        anchors.bottom: parent.bottom
                        width: parent.width - 76
                        height: 1
                        color: AppColors.outline
                    }
                }
            }
        }
        Rectangle { width: parent.width; height: 1; color: AppColors.outline }
        Column {
            id: createRow
            x: 20
            width: parent.width - 40
            topPadding: 14
            bottomPadding: 20
            spacing: 8
            Text {
                text: "CREATE NEW LIST"
                color: AppColors.muted
                font: AppTypography.bodyStyle(11, {weight: 600, letterSpacing: 1.2}).font
            }
            Row {
                width: parent.width
                spacing: 10
                TextField {
                    id: nameField
                    objectName: "listName"
                    width: parent.width - createButton.width - 10
                    height: 40
                    placeholderText: "List name"
                    color: AppColors.text
                    placeholderTextColor: AppColors.muted
                    font: AppTypography.bodyStyle(14).font
                    text: listState.name
                    onTextEdited: listState.name = text
                    onAccepted: listState.create()
                    background: Rectangle { radius: 10; color: Qt.rgba(1, 1, 1, 0.06); border.width: 1; border.color: AppColors.outline }
                }
                Tactile {
                    id: createButton
                    objectName: "listCreate"
                    width: 84
                    height: 40
                    opacity: listState.canCreate || listState.creating ? 1 : 0.4
                    tap: function () { listState.create() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Create"
                    Rectangle {
                        width: 84; height: 40; radius: 20
                        color: AppColors.text
                        Text {
                            visible: !listState.creating
                            anchors.centerIn: parent
                            text: "Create"
                            color: AppColors.background
                            font: AppTypography.bodyStyle(14, {weight: 600}).font
                        }
                        BusySpinner {
                            visible: listState.creating
                            anchors.centerIn: parent
                            size: 18
                            color: AppColors.background
                        }
                    }
                }
            }
        }
    }
}
