import QtQuick
import QtQuick.Shapes
import Quorvane

// A picture that covers its box with rounded corners, faded in once loaded.
// The corners are cut by painting the area outside the rounded box in
// `cornerColor` (the colour the picture sits on), so no layer or shader is
// needed per picture.
Item {
    id: root

    property url source
    property int decodeWidth: 0
    property real radius: 14
    property color cornerColor: AppColors.background
    property int fadeMs: 200
    readonly property bool loaded: image.status === Image.Ready
    readonly property bool failed: image.status === Image.Error
                                   || (String(root.source).length === 0)
    // The picture hides its whole box (faded in, its corners cut): what lies
    // under it need not be drawn.
    readonly property bool covers: image.status === Image.Ready && image.opacity >= 1
    readonly property alias image: image

    Image {
        id: image
        objectName: "pictureImage"
        anchors.fill: parent
        fillMode: Image.PreserveAspectCrop
        asynchronous: true
        cache: true
        source: root.source
        sourceSize.width: root.decodeWidth > 0 ? root.decodeWidth : undefined
        opacity: status === Image.Ready ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: root.fadeMs } }
    }

    Shape {
        anchors.fill: parent
        visible: root.radius > 0 && image.status === Image.Ready
        ShapePath {
            fillColor: root.cornerColor
            strokeColor: "transparent"
            strokeWidth: 0
            fillRule: ShapePath.OddEvenFill
            startX: 0; startY: 0
            PathLine { x: root.width; y: 0 }
            PathLine { x: root.width; y: root.height }
            PathLine { x: 0; y: root.height }
            PathLine { x: 0; y: 0 }
            PathMove { x: root.radius; y: 0 }
            PathLine { x: root.width - root.radius; y: 0 }
            PathArc { x: root.width; y: root.radius; radiusX: root.radius; radiusY: root.radius }
            PathLine { x: root.width; y: root.height - root.radius }
            PathArc { x: root.width - root.radius; y: root.height; radiusX: root.radius; radiusY: root.radius }
            PathLine { x: root.radius; y: root.height }
            PathArc { x: 0; y: root.height - root.radius; radiusX: root.radius; radiusY: root.radius }
            PathLine { x: 0; y: root.radius }
            PathArc { x: root.radius; y: 0; radiusX: root.radius; radiusY: root.radius }
        }
    }
}
