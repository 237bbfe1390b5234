import QtQuick
import QtQuick.Controls
import QtQuick.Window
import Quorvane

// A catalogue title to share or to watch together: a search box, then the
// titles found (poster, title, type and year) or a centred message. A row
// answers its index in the state's results.
CircleSheetFrame {
    id: sheet
    objectName: "pickTitlePopup"
    property var sheetState: null
    title: sheetState ? sheetState.title : ""
    maxFraction: 0.85

    onOpened: search.input.forceActiveFocus()

    Item {
        objectName: "pickTitleSheet"
        width: parent.width
        height: sheet.contentMaxHeight

        CircleSheetField {
            id: search
            objectName: "pickTitleSearch"
            x: 20
            y: 4
            width: parent.width - 40
            hint: "Search titles"
            leftInset: 42
            onEdited: function (text) { sheet.sheetState.edited(text) }
            AppIcon {
                x: 14
                anchors.verticalCenter: parent.verticalCenter
                icon: "search"
                size: 18
                strokeWidth: 1.8
                color: AppColors.muted
            }
        }

        ListView {
            id: list
            objectName: "pickTitleResults"
            anchors.top: search.bottom
            anchors.topMargin: 10
            width: parent.width
            height: parent.height - y
            visible: count > 0
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: sheet.sheetState ? sheet.sheetState.rows : []
            delegate: Tactile {
                objectName: "pickTitleRow" + index
                width: list.width
                height: 73
                pressedScale: 0.98
                tap: function () { sheet.answer = index; sheet.close() }
                Accessible.role: Accessible.Button
                Accessible.name: modelData.title

                Rectangle {
                    objectName: "pickTitleThumb"
                    x: 20
                    anchors.verticalCenter: parent.verticalCenter
                    width: 38
                    height: 57
                    radius: 6
                    color: AppColors.placeholder
                    clip: true
                    Image {
                        objectName: "pickTitlePoster"
                        anchors.fill: parent
                        visible: status === Image.Ready
                        source: modelData.poster
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        sourceSize.width: Math.round(38 * Screen.devicePixelRatio)
                    }
                    // The sheet's colour over the poster's square corners.
                    CornerCuts { anchors.fill: parent; radius: parent.radius; color: AppColors.raised }
                }
                Column {
                    x: 72
                    width: parent.width - 92
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 4
                    Text {
                        objectName: "pickTitleName"
                        width: parent.width
                        text: modelData.title
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: AppColors.text
                        font: AppTypography.bodyStyle(15, {weight: 600}).font
                    }
                    Text {
                        objectName: "pickTitleMeta"
                        width: parent.width
                        text: modelData.meta
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        maximumLineCount: 1
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(13).font
                    }
                }
            }
        }

        Text {
            objectName: "pickTitleMessage"
            anchors.top: search.bottom
            width: parent.width
            height: parent.height - y
            visible: !list.visible
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            text: sheet.sheetState ? sheet.sheetState.message : ""
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(14).font
        }
    }
}
