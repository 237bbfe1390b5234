import QtQuick
import Quorvane

// A franchise as a wide, short card: a fanned shelf of posters and its facts.
Tactile {
    id: root

    property var franchise: ({})
    property real pixelRatio: Screen.devicePixelRatio
    property var watchedCount: undefined
    // The save button shows only with a save action; the caller flips `saved`.
    property bool saved: false
    property var save: null
    signal tapped()

    readonly property var entries: franchise.entries || []
    readonly property var shelf: HomeMetrics.franchiseShelfFor(width, entries.length)
    readonly property var facts: HomeMetrics.franchiseFactsFor(franchise.titleCount || 0, franchise.startYear,
                                                               franchise.endYear, franchise.avgRating, franchise.totalVotes)
    readonly property var progress: HomeMetrics.franchiseProgressFor(watchedCount, franchise.titleCount || 0)

    height: 132
    pressedScale: 0.98
    tap: function () { root.tapped() }

    // An empty progress line would keep every scroll step walking the whole
    // card (see quiet_texts.h).
    Component.onCompleted: QuietTexts.settle(root)

    Rectangle {
        id: frame
        anchors.fill: parent
        radius: 18.4
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.outline
        clip: true

        Item {
            id: shelfBox
            objectName: "franchiseShelf"
            width: root.shelf.column
            height: parent.height
            clip: true

            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: AppColors.raised }
                    GradientStop { position: 1; color: AppColors.surface }
                }
            }
            // The first poster, blurred, faint behind the shelf: a plain
            // picture made once (BlurredImages), no off-screen layer.
            Image {
                id: backdrop
                objectName: "franchiseBackdrop"
                anchors.fill: parent
                opacity: 0.4
                asynchronous: true
                smooth: true
                source: root.entries.length > 0 && root.entries[0].poster.length > 0
                        ? BlurredImages.source(CdnImages.source(root.entries[0].poster,
                                                                Math.round(root.shelf.column / 2 * root.pixelRatio)),
                                               8, root.shelf.column)
                        : ""
                sourceSize: Qt.size(Math.round(root.shelf.column * root.pixelRatio), Math.round(root.height * root.pixelRatio))
            }
            Rectangle {
                anchors.fill: parent
                gradient: Gradient {
                    orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: Qt.rgba(0, 0, 0, 0.15) }
                    GradientStop { position: 1; color: Qt.rgba(0, 0, 0, 0.55) }
                }
            }
            Repeater {
                model: root.shelf.count
                delegate: Rectangle {
                    required property int index
                    objectName: "franchisePoster"
                    readonly property var entry: root.entries[index]
                    x: 10 + index * root.shelf.step
                    y: 8
                    z: root.shelf.count - index
                    width: 70
                    height: 104
                    radius: 8
                    color: AppColors.placeholder
                    border.width: 1
                    border.color: Qt.rgba(0, 0, 0, 0.5)
                    RoundedPicture {
                        anchors.fill: parent
                        anchors.margins: 1
                        radius: 7
                        cornerColor: AppColors.placeholder
                        fadeMs: 500
                        source: entry && entry.poster.length > 0
                                ? CdnImages.source(entry.poster, Math.round(70 * root.pixelRatio)) : ""
                        decodeWidth: Math.round(70 * root.pixelRatio)
                    }
                }
            }
        }

        Column {
            x: shelfBox.width + 12
            width: parent.width - x - 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 6
            Item {
                width: parent.width
                height: Math.max(nameText.height, root.save ? 32 : 0)
            Text {
                id: nameText
                objectName: "franchiseName"
                width: parent.width - (root.save ? 40 : 0)
                text: root.franchise.name || ""
                textFormat: Text.PlainText
                color: AppColors.text
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                font: AppTypography.headStyle(16, {weight: 600}).font
            }
            Tactile {
                objectName: "franchiseSave"
                visible: root.save !== null
                anchors.right: parent.right
                width: 32; height: 32
                pressedScale: 0.9
                tap: function () { if (root.save) root.save() }
                Accessible.role: Accessible.Button
                Accessible.name: root.saved ? "Remove from saved" : "Save franchise"
                Rectangle {
                    anchors.fill: parent
                    radius: 16
                    color: "transparent"
                    border.width: 1
                    border.color: AppColors.outline
                }
                AppIcon {
                    anchors.centerIn: parent
                    size: 15
                    strokeWidth: 1.8
                    color: root.saved ? AppColors.accent : AppColors.muted
                    icon: root.saved
                          ? [["path", {d: "M6 3h12v18l-6-4-6 4z", stroke: "currentColor", strokeLinejoin: "round"}],
                             ["path", {d: "M9 10l2 2 4-4", stroke: "currentColor", strokeLinecap: "round", strokeLinejoin: "round"}]]
                          : [["path", {d: "M6 3h12v18l-6-4-6 4z", stroke: "currentColor", strokeLinejoin: "round"}]]
                }
            }
            }
            Flow {
                objectName: "franchiseFacts"
                width: parent.width
                spacing: 5
                Repeater {
                    model: root.facts.filter(f => f.length > 0)
                    delegate: Row {
                        required property int index
                        required property string modelData
                        spacing: 5
                        Text {
                            visible: index > 0
                            text: "·"
                            color: AppColors.muted
                            font: AppTypography.bodyStyle(12).font
                        }
                        AppIcon {
                            visible: modelData.endsWith(" avg")
                            anchors.verticalCenter: parent.verticalCenter
                            size: 12
                            color: "#FBBF24"
                            icon: [["path", {d: "M12 3.2L14.6 8.6L20.5 9.4L16.2 13.5L17.3 19.4L12 16.6L6.7 19.4L7.8 13.5L3.5 9.4L9.4 8.6Z", stroke: "currentColor", fill: "currentColor"}]]
                        }
                        Text {
                            text: modelData
                            color: AppColors.muted
                            font: AppTypography.bodyStyle(12).font
                        }
                    }
                }
            }
            Column {
                visible: root.progress.line !== undefined
                width: parent.width
                spacing: 4
                Item {
                    width: parent.width
                    height: line.implicitHeight
                    Text { id: line; text: root.progress.line || ""; color: AppColors.muted; font: AppTypography.bodyStyle(11.5).font }
                    Text { anchors.right: parent.right; text: root.progress.percentText || ""; color: AppColors.muted; font: AppTypography.bodyStyle(11.5).font }
                }
                Rectangle {
                    width: parent.width
                    height: 4
                    radius: 2
                    color: AppColors.placeholder
                    Rectangle { width: parent.width * (root.progress.percent || 0) / 100; height: 4; radius: 2; color: AppColors.accent }
                }
            }
        }
        // The shelf fills the square corners at the left, which the frame's
        // clip does not round: paint them over, then the outline again.
        FrameCorners { box: frame }
    }
}
