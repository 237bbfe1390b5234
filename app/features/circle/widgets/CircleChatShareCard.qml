import QtQuick
import QtQuick.Window
import Quorvane

// A title shared in a message: the poster (http or https only, decoded at
// its painted width), the title, a line of meta and a short description. A
// tap opens the title page when the reference is a catalogue title; any
// other card still takes the tap and does nothing.
Tactile {
    id: root
    objectName: "circleChatShareCard"
    property bool mine: false
    property string title
    property string line
    property string description
    property string poster
    property bool openable: false
    property var opened: null

    pressedScale: openable ? 0.97 : 1
    tap: function () { if (root.openable && root.opened) root.opened() }
    implicitHeight: Math.max(poster.length > 0 ? 69 : 0, column.implicitHeight) + 14

    // Its empty texts would keep every scroll step of the chat walking it
    // (see quiet_texts.h).
    Component.onCompleted: QuietTexts.settle(root)

    Rectangle {
        width: root.width
        height: root.height
        radius: 10
        color: root.mine ? Qt.rgba(0, 0, 0, 0.14) : AppColors.background

        Rectangle {
            id: posterBox
            objectName: "shareCardPoster"
            visible: root.poster.length > 0
            x: 7
            y: 7
            width: 46
            height: 69
            radius: 6
            color: AppColors.raised
            clip: true
            Image {
                objectName: "shareCardPosterImage"
                readonly property int pixels: Math.round(46 * Screen.devicePixelRatio)
                anchors.fill: parent
                // Through the image cache (disk, then decoded at the painted width).
                source: root.poster.length > 0 ? CdnImages.source(root.poster, pixels) : ""
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                sourceSize.width: pixels
                visible: status === Image.Ready
            }
        }
        Column {
            id: column
            x: (posterBox.visible ? 46 + 7 : 0) + 10
            y: 7
            width: root.width - x - 10
            spacing: 2
            Text {
                objectName: "shareCardTitle"
                width: parent.width
                text: root.title
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: root.mine ? AppColors.background : AppColors.text
                font: AppTypography.bodyStyle(14, {weight: 600}).font
            }
            Text {
                objectName: "shareCardLine"
                visible: root.line.length > 0
                width: parent.width
                text: root.line
                textFormat: Text.PlainText
                maximumLineCount: 1
                elide: Text.ElideRight
                color: root.mine ? Qt.rgba(0, 0, 0, 0.62) : AppColors.muted
                font: AppTypography.bodyStyle(12).font
            }
            Text {
                objectName: "shareCardDescription"
                visible: root.description.length > 0
                width: parent.width
                text: root.description
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: root.mine ? Qt.rgba(0, 0, 0, 0.62) : AppColors.muted
                font: AppTypography.bodyStyle(12).font
            }
        }
    }
}
