import QtQuick
import Quorvane

// One ordinary message of a chat: the author line above the first message
// of a run, the author's face beside the last, the box with its reply
// quote, title card, poll and text, the reaction chips and the footer. Own
// messages stand at the right, filled with the accent colour; others' at
// the left on the surface colour with a border. It changes nothing itself:
// every gesture goes out through the actions handed in.
Item {
    id: root
    objectName: "circleChatBubble"
    property var messageId: 0
    property bool mine: false
    property bool showAuthor: false
    property bool showFace: false
    property string authorLabel
    property string authorImage
    property string authorInitial: "?"
    property string body
    property bool hasBody: false
    property bool hasQuote: false
    property string quoteAuthor
    property string quoteExcerpt
    property bool hasRef: false
    property string refTitle
    property string refLine
    property string refDescription
    property string refPoster
    property bool refOpenable: false
    property var refId: 0
    property bool hasPoll: false
    property string pollQuestion
    property var pollOptions: []
    property string pollTotalLabel
    property var reactions: []
    property string footer
    // The widest the box may be (from the window's width).
    property real maxBoxWidth: 432
    property real sidePadding: 16

    // open actions(); vote(index or -1); react(emoji, on); openTitle(id).
    property var openActions: null
    property var vote: null
    property var react: null
    property var openTitle: null

    readonly property real faceSlot: mine ? 0 : 26 + 8
    readonly property bool tight: hasRef
    readonly property real padH: tight ? 5 : 12
    readonly property real padV: tight ? 5 : 8
    readonly property real innerMax: maxBoxWidth - 2 * padH
    readonly property real blockWidth: Math.min(innerMax, 320)
    readonly property real contentWidth: Math.max(hasQuote ? quote.implicitWidth : 0,
                                                  hasRef || hasPoll ? blockWidth : 0,
                                                  hasBody ? Math.min(bodyText.implicitWidth + (hasRef ? 14 : 0), innerMax) : 0,
                                                  14)
    readonly property color onBox: mine ? AppColors.background : AppColors.text
    // How far the column's content reaches from its author's side.
    readonly property real drawnWidth: Math.min(column.width, Math.max(
        box.width, footerText.width, showAuthor ? authorText.implicitWidth : 0, chips.visible ? chips.implicitWidth : 0))

    // The chips are built as many as the bubble has shown at most.
    property int chipsBuilt: 0
    onReactionsChanged: if (reactions.length > chipsBuilt) chipsBuilt = reactions.length
    // A texture's renderer keeps the buffers of every part it has drawn at
    // the largest they have been, for as long as it lives: a bubble the
    // list reuses for message after message would gather them all. So each
    // message is drawn by a texture of its own.
    property bool layerFresh: true
    onMessageIdChanged: {
        layerFresh = false
        layerFresh = true
    }
    Component.onCompleted: {
        chipsBuilt = Math.max(chipsBuilt, reactions.length)
        // A card or poll without words leaves the body empty, which would
        // keep every scroll step of the chat walking the bubble (see
        // quiet_texts.h).
        QuietTexts.settle(root)
    }

    implicitHeight: column.implicitHeight + 4
    height: implicitHeight

    // Drawn once into a texture of its own while nothing in it changes: the
    // chat scrolls as one picture per message. The texture covers what the
    // bubble draws (face, author line, box, chips, footer), not the empty
    // rest of the row: less to fill each frame and to keep per row.
    Item {
        id: drawn
        objectName: "bubbleDrawn"
        x: root.mine ? root.width - root.sidePadding - width : root.sidePadding
        width: root.faceSlot + root.drawnWidth
        height: root.height
        layer.enabled: root.layerFresh
        layer.smooth: false

        Item {
            id: faceSlotItem
            visible: !root.mine
            width: 26
            height: root.height
            CircleFace {
                objectName: "bubbleFace"
                visible: root.showFace
                y: column.y + box.y + box.height - 26
                size: 26
                image: root.authorImage
                initial: root.authorInitial
            }
        }

        Column {
            id: column
            // Its own messages' content stands at the column's right edge.
            x: root.mine ? drawn.width - width : root.faceSlot
            width: root.maxBoxWidth
            spacing: 0

            Text {
                id: authorText
                objectName: "bubbleAuthor"
                visible: root.showAuthor
                width: parent.width
                leftPadding: 4
                bottomPadding: 3
                text: root.authorLabel
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                color: AppColors.accent
                font: AppTypography.bodyStyle(12, {weight: 600}).font
            }

            Tactile {
                id: box
                objectName: "bubbleBox"
                // A bound x, not an anchor: a delegate reused for another
                // author's message must move its box back to the left.
                x: root.mine ? column.width - width : 0
                width: Math.min(root.maxBoxWidth, root.contentWidth + 2 * root.padH)
                height: inner.implicitHeight + 2 * root.padV
                pressedScale: 0.98
                tap: function () { if (root.openActions) root.openActions() }
                longPress: function () { if (root.openActions) root.openActions() }

                Rectangle {
                    width: box.width
                    height: box.height
                    radius: 16
                    color: root.mine ? AppColors.accent : AppColors.surface
                    border.width: root.mine ? 0 : 1
                    border.color: AppColors.outline

                    Column {
                        id: inner
                        x: root.padH
                        y: root.padV
                        width: box.width - 2 * root.padH
                        spacing: 0

                        Item {
                            visible: root.hasQuote
                            width: quote.width
                            height: quote.height + 6
                            CircleChatQuote {
                                id: quote
                                mine: root.mine
                                author: root.quoteAuthor
                                excerpt: root.quoteExcerpt
                                maxWidth: root.innerMax
                            }
                        }
                        // A card and a poll are built only while the message
                        // has one: a reused bubble does not carry them for
                        // the messages without.
                        Loader {
                            id: cardLoader
                            objectName: "bubbleCardLoader"
                            active: root.hasRef
                            visible: root.hasRef
                            width: inner.width
                            sourceComponent: CircleChatShareCard {
                                width: inner.width
                                mine: root.mine
                                title: root.refTitle
                                line: root.refLine
                                description: root.refDescription
                                poster: root.refPoster
                                openable: root.refOpenable
                                opened: function () { if (root.openTitle) root.openTitle(root.refId) }
                            }
                        }
                        Loader {
                            id: pollLoader
                            objectName: "bubblePollLoader"
                            active: root.hasPoll
                            visible: root.hasPoll
                            x: root.hasRef ? 7 : 0
                            width: inner.width - (root.hasRef ? 14 : 0)
                            sourceComponent: Item {
                                width: inner.width - (root.hasRef ? 14 : 0)
                                height: poll.implicitHeight + (root.hasRef ? 8 : 0)
                                CircleChatPollCard {
                                    id: poll
                                    y: root.hasRef ? 8 : 0
                                    width: parent.width
                                    mine: root.mine
                                    question: root.pollQuestion
                                    options: root.pollOptions
                                    totalLabel: root.pollTotalLabel
                                    voted: function (index) { if (root.vote) root.vote(index) }
                                }
                            }
                        }
                        Text {
                            id: bodyText
                            objectName: "bubbleBody"
                            visible: root.hasBody
                            x: root.hasRef ? 7 : 0
                            // The box hugs the text's natural width (contentWidth).
                            // The text wraps at the widest the box may be, not at
                            // the box's width: lines no wider than the natural
                            // width break the same either way, and the box never
                            // waits on a layout that waits on the box (a binding
                            // loop each time a reused bubble takes another text).
                            width: root.innerMax - (root.hasRef ? 14 : 0)
                            topPadding: root.hasRef ? 8 : 0
                            bottomPadding: root.hasRef ? 4 : 0
                            text: root.body
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            color: root.onBox
                            font: AppTypography.proseStyle(root.onBox, 15).font
                        }
                    }
                }
            }

            Flow {
                id: chips
                objectName: "bubbleChips"
                visible: root.reactions.length > 0
                width: parent.width
                layoutDirection: root.mine ? Qt.RightToLeft : Qt.LeftToRight
                spacing: 2
                // By count, not by the list, and the most the bubble has
                // shown: a bubble reused for another message keeps its chips,
                // changes their text and hides those beyond the message's
                // own. A repeater given another count builds all its chips
                // again.
                Repeater {
                    model: root.chipsBuilt
                    CircleChatReactionChip {
                        required property int index
                        visible: index < root.reactions.length
                        readonly property var chip: root.reactions[index] || ({})
                        emoji: chip.emoji || ""
                        count: chip.count || ""
                        mine: !!chip.mine
                        toggled: function () { if (root.react) root.react(chip.emoji, !chip.mine) }
                    }
                }
            }

            Text {
                id: footerText
                objectName: "bubbleFooter"
                x: root.mine ? column.width - width : 0
                leftPadding: 4
                rightPadding: 4
                topPadding: root.reactions.length > 0 ? 0 : 3
                bottomPadding: 6
                text: root.footer
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(11).font
            }
        }
    }
}
