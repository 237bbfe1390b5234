import QtQuick
import Quorvane

// A title of the recently watched rail: the poster at 2:3 (a plain box while
// it loads, when it fails or when there is none) over the name.
Tactile {
    id: card
    objectName: "meRailCard"
    property string title: ""
    // An http(s) address or "".
    property string poster: ""
    property real pixelRatio: Screen.devicePixelRatio

    width: 92
    height: 138 + 26
    pressedScale: 0.955
    Accessible.role: Accessible.Button
    Accessible.name: title

    Rectangle {
        width: 92; height: 138
        radius: 10
        color: AppColors.raised
        clip: true
        Image {
            objectName: "railPoster"
            anchors.fill: parent
            fillMode: Image.PreserveAspectCrop
            asynchronous: true
            readonly property int pixels: Math.round(card.pixelRatio * 92)
            source: card.poster.length > 0 ? CdnImages.source(CdnImages.cdnImage(card.poster, pixels), pixels) : ""
            sourceSize.width: pixels
            visible: status === Image.Ready
        }
        // The box's clip does not round the poster's corners.
        CornerCuts { anchors.fill: parent; radius: parent.radius; color: AppColors.background }
    }
    Text {
        y: 144
        width: 92
        text: card.title
        textFormat: Text.PlainText
        elide: Text.ElideRight
        maximumLineCount: 1
        color: AppColors.text
        font: AppTypography.headStyle(12.5, {weight: 500}).font
    }
}
