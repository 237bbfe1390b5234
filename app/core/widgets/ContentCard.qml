import QtQuick
import Quorvane

// The face of a catalogue title wherever titles are listed as posters: the
// poster, the title, an optional note and meta chips. A tap calls `tapped`.
Item {
    id: root

    property string title
    property string posterUrl
    property var contentId: undefined       // integer or undefined
    property string contentType
    property var runtimeMinutes: undefined
    property string rating
    property var year: undefined
    property string note
    property string badge

    signal tapped()

    implicitWidth: 160
    implicitHeight: column.implicitHeight

    Column {
        id: column
        width: root.width
        spacing: 6

        Rectangle {
            id: poster
            width: root.width
            height: root.width * 22 / 15
            radius: 14
            color: AppColors.placeholder
            clip: true

            Image {
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                asynchronous: true
                source: root.posterUrl.length > 0
                        ? CdnImages.source(root.posterUrl, Math.round(root.width * Screen.devicePixelRatio))
                        : ""
            }
        }

        Text {
            width: root.width
            text: root.title
            textFormat: Text.PlainText
            color: AppColors.text
            font.pixelSize: 14
            elide: Text.ElideRight
            maximumLineCount: 2
            wrapMode: Text.Wrap
        }
    }

    TapHandler {
        onTapped: root.tapped()
    }
}
