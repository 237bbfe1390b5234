import QtQuick
import Quorvane

// One user list as a card: a fan of its posters, its name, description, meta
// line and the user's watched progress. `item` is ListItem's values.
Tactile {
    id: root
    objectName: "listCard"
    flattened: true

    property var item: ({})
    // What the card sits on: painted outside the frame's rounded corners.
    property color cornerColor: AppColors.background
    property real pixelRatio: Screen.devicePixelRatio
    property real windowPixels: (Window.window ? Window.window.width : 1280) * pixelRatio
    signal tapped()

    readonly property var posters: item.posters || []
    readonly property var fan: posters.length >= 2 ? CollectionFormat.fanPlacements(posters.length, width) : []

    pressedScale: 0.99
    tap: function () { root.tapped() }
    Accessible.role: Accessible.Button
    Accessible.name: item.name || ""

    // An empty description or progress line would keep every scroll step
    // walking the whole card (see quiet_texts.h).
    Component.onCompleted: QuietTexts.settle(root)

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 16
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.outline
        clip: true

        Item {
            id: collage
            objectName: "listCollage"
            x: 1; y: 1
            width: parent.width - 2
            height: root.width / 2
            clip: true
            Rectangle {
                anchors.fill: parent
                color: Qt.rgba(AppColors.placeholder.r, AppColors.placeholder.g, AppColors.placeholder.b, 0.3)
            }
            // No poster: the name's first letter in a circle.
            Rectangle {
                objectName: "collageLetter"
                visible: root.posters.length === 0
                anchors.centerIn: parent
                width: 56; height: 56; radius: 28
                color: AppColors.surface
                border.width: 1
                border.color: Qt.rgba(AppColors.outline.r, AppColors.outline.g, AppColors.outline.b, 0.7)
                Text {
                    anchors.centerIn: parent
                    text: root.item.initial || ""
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.headStyle(24, {weight: 700}).font
                }
            }
            // One poster covers the area from its top.
            Image {
                objectName: "collageSingle"
                visible: root.posters.length === 1
                anchors.fill: parent
                fillMode: Image.PreserveAspectCrop
                verticalAlignment: Image.AlignTop
                asynchronous: true
                readonly property int pixels: Math.round(root.windowPixels)
                source: root.posters.length === 1 ? CdnImages.source(CdnImages.cdnImage(root.posters[0], pixels), pixels) : ""
                sourceSize.width: pixels
            }
            Repeater {
                model: root.fan.length
                Item {
                    id: leaf
                    objectName: "fanPoster"
                    required property int index
                    readonly property var place: root.fan[index]
                    readonly property int pixels: Math.round(place.width * root.pixelRatio)
                    readonly property var ref: CdnImages.cdnRef(root.posters[index], pixels, pixels)
                    x: place.left
                    width: place.width
                    height: place.height
                    y: collage.height - height
                    z: index
                    transform: Rotation {
                        origin.x: leaf.width / 2
                        origin.y: leaf.height
                        angle: leaf.place.turn
                    }
                    SoftShadow { radius: 2; blur: 24; offsetY: 10; color: Qt.rgba(0, 0, 0, 0.35) }
                    Rectangle {
                        anchors.fill: parent
                        color: AppColors.placeholder
                        radius: 2
                        Rectangle { anchors.bottom: parent.bottom; width: parent.width; height: 2; color: parent.color }
                    }
                    Image {
                        id: picture
                        objectName: "fanPicture"
                        anchors.fill: parent
                        fillMode: Image.PreserveAspectCrop
                        asynchronous: true
                        source: leaf.ref.source
                        sourceSize.width: leaf.ref.decodeWidth
                        // The fade moves in ten steps: each step draws the
                        // card's texture again, which a frame-by-frame fade
                        // would do on every frame while the list scrolls.
                        property real shown: status === Image.Ready ? 1 : 0
                        Behavior on shown { NumberAnimation { duration: AppMotion.reducedMotion ? 0 : 500 } }
                        opacity: Math.round(shown * 10) / 10
                    }
                    Rectangle {
                        anchors.fill: parent
                        color: "transparent"
                        radius: 2
                        border.width: 1
                        border.color: Qt.rgba(0, 0, 0, 0.2)
                    }
                }
            }
        }
        Rectangle {
            y: collage.y + collage.height
            width: parent.width
            height: 1
            color: Qt.rgba(AppColors.outline.r, AppColors.outline.g, AppColors.outline.b, 0.6)
        }
        Column {
            x: 14
            y: collage.y + collage.height + 13
            width: parent.width - 28
            spacing: 6
            Text {
                objectName: "listName"
                width: parent.width
                text: root.item.name || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: AppColors.text
                font: AppTypography.headStyle(17, {weight: 700}).font
            }
            Text {
                objectName: "listDescription"
                visible: text.length > 0
                width: parent.width
                text: root.item.description || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 3
                elide: Text.ElideRight
                color: AppColors.muted
                font: AppTypography.bodyStyle(13).font
            }
            Text {
                objectName: "listMeta"
                width: parent.width
                text: root.item.metaLine || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: AppColors.muted
                font: AppTypography.bodyStyle(12).font
            }
            Column {
                objectName: "listProgress"
                visible: root.item.hasProgress === true
                width: parent.width
                spacing: 5
                Item {
                    width: parent.width
                    height: progressText.implicitHeight
                    Text {
                        id: progressText
                        text: root.item.progressText || ""
                        textFormat: Text.PlainText
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(12).font
                    }
                    Text {
                        objectName: "listPercent"
                        anchors.right: parent.right
                        text: (root.item.percent || 0) + "%"
                        textFormat: Text.PlainText
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(12, {weight: 600}).font
                    }
                }
                Rectangle {
                    width: parent.width
                    height: 4
                    radius: 2
                    color: AppColors.placeholder
                    Rectangle {
                        width: parent.width * (root.item.percent || 0) / 100
                        height: 4
                        radius: 2
                        color: Qt.rgba(AppColors.text.r, AppColors.text.g, AppColors.text.b, 0.85)
                    }
                }
            }
        }
        // The collage and a single poster fill square corners, which the
        // frame's clip does not round: paint over what lies outside its
        // rounded corners in the colour the card sits on, then draw the
        // outline again over them.
        FrameCorners { box: frame; color: root.cornerColor }
    }
}
