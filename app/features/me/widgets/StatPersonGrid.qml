import QtQuick
import Quorvane

// Four faces a row, 12 apart: a rounded square picture (an http(s) photo at
// the painted size, else the name's initial), the name and the film count.
Flow {
    id: grid
    // {id, name, photo, count}
    property var people: []
    property var tap: null
    readonly property real cell: Math.max(0, (width - 36) / 4)

    spacing: 12

    Repeater {
        model: grid.people
        delegate: Column {
            objectName: "statPersonCell"
            width: grid.cell
            spacing: 6
            Rectangle {
                width: grid.cell
                height: grid.cell
                radius: 14
                color: AppColors.raised
                border.width: 1
                border.color: AppColors.outline
                readonly property bool loads: StatCharts.loadablePicture(modelData.photo)
                Text {
                    objectName: "statPersonInitial"
                    anchors.centerIn: parent
                    visible: face.status !== Image.Ready
                    text: StatCharts.initial(modelData.name)
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.headStyle(grid.cell * 0.32, {weight: 600}).font
                }
                Image {
                    id: face
                    objectName: "statPersonFace"
                    anchors.fill: parent
                    readonly property int pixels: Math.round(grid.cell * Screen.devicePixelRatio)
                    readonly property var ref: parent.loads && pixels > 0 ? CdnImages.cdnRef(modelData.photo, pixels, pixels) : null
                    source: ref ? ref.source : ""
                    // Both sides: the photo is decoded cut to the square it fills.
                    sourceSize.width: ref ? ref.decodeWidth : 0
                    sourceSize.height: ref ? ref.decodeWidth : 0
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    cache: false
                }
                TapHandler {
                    onTapped: if (grid.tap) grid.tap(modelData.id, modelData.name, modelData.photo)
                }
            }
            Text {
                width: parent.width
                text: modelData.name
                textFormat: Text.PlainText
                color: AppColors.text
                font: AppTypography.headStyle(12.5, {weight: 600}).font
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                text: StatCharts.filmsLabel(modelData.count)
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(11.5).font
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
