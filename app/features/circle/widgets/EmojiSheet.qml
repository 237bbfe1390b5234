import QtQuick
import QtQuick.Controls
import Quorvane

// Emoji to insert at the cursor: at most 720 wide and half the window high,
// one scrolling list of sections, each a heading over a wrapping grid of
// 44 x 44 cells. A cell answers its emoji; dismissed, nothing.
ContentBottomSheet {
    id: sheet
    objectName: "emojiSheetPopup"
    // [{title, emoji: [..]}], from the opener.
    property var sections: []
    maxFraction: 0.5
    width: Math.min(parent ? parent.width : 720, 720)

    Flickable {
        id: scroller
        objectName: "emojiSheet"
        width: parent.width
        height: Math.min(list.height, sheet.bodyMaxHeight)
        contentHeight: list.height
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: scroller.contentHeight > scroller.height ? ScrollBar.AsNeeded : ScrollBar.AlwaysOff }

        Column {
            id: list
            x: 16
            width: parent.width - 32
            bottomPadding: 16

            Repeater {
                model: sheet.sections
                delegate: Column {
                    id: section
                    readonly property var section: modelData
                    width: list.width

                    Text {
                        objectName: "emojiSectionTitle"
                        topPadding: index === 0 ? 2 : 14
                        bottomPadding: 6
                        text: section.section.title
                        textFormat: Text.PlainText
                        color: AppColors.muted
                        font: AppTypography.headStyle(12, {weight: 600}).font
                    }
                    Flow {
                        width: parent.width
                        Repeater {
                            model: section.section.emoji
                            delegate: Tactile {
                                objectName: "emoji_" + modelData
                                width: 44
                                height: 44
                                pressedScale: 0.88
                                tap: function () { sheet.answer = modelData; sheet.close() }
                                Accessible.role: Accessible.Button
                                Accessible.name: modelData
                                Text {
                                    anchors.centerIn: parent
                                    text: modelData
                                    textFormat: Text.PlainText
                                    font.family: "Noto Color Emoji"
                                    font.pixelSize: 26
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
