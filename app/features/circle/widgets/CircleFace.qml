import QtQuick
import QtQuick.Window
import Quorvane

// A round face of a circle or a person: the picture (http or https only,
// decoded at its painted size) or, without one, the initial on a disc.
Item {
    id: root
    property real size: 32
    property string image
    property string initial: "?"
    readonly property string source: {
        const t = (root.image || "").trim()
        return t.startsWith("http://") || t.startsWith("https://") ? t : ""
    }
    width: size
    height: size

    Rectangle {
        anchors.fill: parent
        radius: root.size / 2
        color: AppColors.placeholder
        Text {
            visible: root.source.length === 0 || picture.status === Image.Error
            anchors.centerIn: parent
            text: root.initial
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.headStyle(root.size * 0.42, {weight: 700}).font
        }
    }
    Image {
        id: picture
        anchors.fill: parent
        visible: status === Image.Ready
        source: root.source
        asynchronous: true
        fillMode: Image.PreserveAspectCrop
        sourceSize.width: Math.round(root.size * Screen.devicePixelRatio)
    }
}
