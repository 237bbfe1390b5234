import QtQuick
import QtQuick.Controls
import Quorvane

// The owner's sheet that fills a list from a catalogue search, one tap per
// title. A centred dialog on the wide layout, a bottom sheet otherwise; no
// tap outside closes it.
Popup {
    id: sheet
    objectName: "addToListSheetPopup"
    property var sheetState: null
    property var answer: undefined
    readonly property bool dialog: DesktopShell.wide
    readonly property real areaWidth: parent ? parent.width : 800
    readonly property real areaHeight: parent ? parent.height : 600

    modal: true
    dim: true
    closePolicy: Popup.CloseOnEscape
    padding: 0
    width: dialog ? Math.min(460, areaWidth - 48) : Math.min(areaWidth, 640)
    height: dialog ? Math.min(620, areaHeight - 64, column.implicitHeight) : areaHeight * 0.85
    x: (areaWidth - width) / 2
    y: dialog ? (areaHeight - height) / 2 : areaHeight - height

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.7) }
    background: Rectangle {
        color: AppColors.surface
        radius: 18
        border.width: 1
        border.color: AppColors.outline
        Rectangle {
            visible: !sheet.dialog
            anchors.bottom: parent.bottom
            width: parent.width
            height: 18
            color: parent.color
        }
    }
    onOpened: field.forceActiveFocus()

    contentItem: Column {
        id: column
        objectName: "addToListSheet"
        readonly property var sheetState: sheet.sheetState
        Item { width: 1; height: sheet.dialog ? 18 : 10 }
        Rectangle {
            visible: !sheet.dialog
            anchors.horizontalCenter: parent.horizontalCenter
            width: 44; height: 4; radius: 2
            color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.15)
        }
        Item { width: 1; height: sheet.dialog ? 0 : 14 }
        Item {
            width: sheet.width
            height: 40
            Text {
                objectName: "addSheetTitle"
                x: 20
                width: parent.width - 20 - 56
                anchors.verticalCenter: parent.verticalCenter
                text: sheet.sheetState ? sheet.sheetState.title : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppColors.text
                font: AppTypography.headStyle(17, {weight: 700}).font
            }
            Tactile {
                objectName: "addSheetClose"
                anchors.right: parent.right
                anchors.rightMargin: 12
                width: 40; height: 40
                tap: function () { sheet.close() }
                Accessible.role: Accessible.Button
                Accessible.name: "Close"
                AppIcon { anchors.centerIn: parent; icon: "close"; size: 18; strokeWidth: 2; color: AppColors.muted }
            }
        }
        Item { width: 1; height: 10 }
        Rectangle {
            x: 20
            width: sheet.width - 40
            height: 46
            radius: 6
            color: "transparent"
            border.width: 1
            border.color: AppColors.outline
            AppIcon {
                id: glass
                x: 12
                anchors.verticalCenter: parent.verticalCenter
                icon: "search"; size: 16; strokeWidth: 2; color: AppColors.muted
            }
            TextField {
                id: field
                objectName: "addSheetSearch"
                anchors.left: glass.right
                anchors.leftMargin: 8
                anchors.right: clear.left
                anchors.verticalCenter: parent.verticalCenter
                background: null
                placeholderText: "Search titles"
                placeholderTextColor: AppColors.muted
                color: AppColors.text
                font: AppTypography.bodyStyle(14).font
                onTextChanged: if (sheet.sheetState) sheet.sheetState.changeText(text)
            }
            Tactile {
                id: clear
                visible: field.text.length > 0
                anchors.right: parent.right
                anchors.rightMargin: 6
                anchors.verticalCenter: parent.verticalCenter
                width: visible ? 28 : 0; height: 28
                tap: function () { field.text = "" }
                Accessible.role: Accessible.Button
                Accessible.name: "Clear search"
                AppIcon { anchors.centerIn: parent; icon: "close"; size: 13; strokeWidth: 2; color: AppColors.muted }
            }
        }
        Item { width: 1; height: 12 }
        Item {
            id: bodyBox
            width: sheet.width
            height: sheet.dialog
                    ? (sheet.sheetState && sheet.sheetState.phase === "rows" ? Math.min(rows.contentHeight + 16, 620 - 140) : message.height)
                    : sheet.height - y
            Text {
                id: message
                objectName: "addSheetMessage"
                visible: !sheet.sheetState || sheet.sheetState.phase === "message"
                x: 32
                width: parent.width - 64
                topPadding: 40
                bottomPadding: 40
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: sheet.sheetState ? sheet.sheetState.message : ""
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(14).font
            }
            ListView {
                id: rows
                objectName: "addSheetRows"
                visible: sheet.sheetState && sheet.sheetState.phase === "rows"
                x: 20
                width: parent.width - 40
                height: parent.height - 16
                clip: true
                spacing: 4
                model: sheet.sheetState ? sheet.sheetState.rows : []
                delegate: Item {
                    required property var modelData
                    width: rows.width
                    height: 65
                    Rectangle {
                        id: posterBox
                        anchors.verticalCenter: parent.verticalCenter
                        width: 38; height: 57; radius: 4
                        color: AppColors.placeholder
                        clip: true
                        RoundedPicture {
                            anchors.fill: parent
                            radius: 4
                            cornerColor: AppColors.surface
                            readonly property int pixels: Math.round(38 * Screen.devicePixelRatio)
                            source: modelData.poster.length > 0 ? CdnImages.source(modelData.poster, pixels) : ""
                            decodeWidth: pixels
                        }
                    }
                    Column {
                        anchors.left: posterBox.right
                        anchors.leftMargin: 12
                        anchors.right: addButton.left
                        anchors.rightMargin: 10
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 3
                        Text {
                            width: parent.width
                            text: modelData.title
                            textFormat: Text.PlainText
                            elide: Text.ElideRight
                            color: AppColors.text
                            font: AppTypography.bodyStyle(14, {weight: 600}).font
                        }
                        Row {
                            spacing: 6
                            Text {
                                text: modelData.meta
                                textFormat: Text.PlainText
                                color: AppColors.muted
                                font: AppTypography.bodyStyle(12).font
                            }
                            AppIcon {
                                visible: modelData.rating.length > 0
                                anchors.verticalCenter: parent.verticalCenter
                                size: 11
                                color: AppColors.accent
                                icon: [["path", {d: "M12 3.2L14.6 8.6L20.5 9.4L16.2 13.5L17.3 19.4L12 16.6L6.7 19.4L7.8 13.5L3.5 9.4L9.4 8.6Z", stroke: "currentColor", fill: "currentColor"}]]
                            }
                            Text {
                                visible: modelData.rating.length > 0
                                text: modelData.rating
                                textFormat: Text.PlainText
                                color: AppColors.muted
                                font: AppTypography.bodyStyle(12).font
                            }
                        }
                    }
                    Tactile {
                        id: addButton
                        objectName: "addButton_" + modelData.id
                        readonly property string state_: modelData.state
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        width: state_ === "busy" ? 44 : buttonRow.implicitWidth + 24
                        height: 32
                        pressedScale: 0.95
                        tap: state_ === "busy" ? null : function () { sheet.sheetState.toggle(modelData.id) }
                        Accessible.role: Accessible.Button
                        Accessible.name: state_ === "in" ? "Remove" : "Add"
                        Rectangle {
                            anchors.fill: parent
                            radius: 16
                            color: addButton.state_ === "out" ? AppColors.text : "transparent"
                            border.width: addButton.state_ === "out" ? 0 : 1
                            border.color: AppColors.outline
                            Behavior on color { ColorAnimation { duration: 160 } }
                        }
                        BusySpinner {
                            anchors.centerIn: parent
                            visible: addButton.state_ === "busy"
                            size: 13
                            color: AppColors.muted
                        }
                        Row {
                            id: buttonRow
                            visible: addButton.state_ !== "busy"
                            anchors.centerIn: parent
                            spacing: 5
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                icon: addButton.state_ === "in" ? "close" : "plus"
                                size: 13; strokeWidth: 2
                                color: addButton.state_ === "in" ? AppColors.muted : AppColors.background
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: addButton.state_ === "in" ? "Remove" : "Add"
                                color: addButton.state_ === "in" ? AppColors.muted : AppColors.background
                                font: AppTypography.bodyStyle(13, {weight: 600}).font
                            }
                        }
                    }
                }
            }
        }
    }
}
