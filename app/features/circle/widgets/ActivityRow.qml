import QtQuick
import Quorvane

// One group of the activity feed as a sentence: the actor's face with the
// verb's mark, the name and the phrase (at most two lines), a pill or the
// posters at the right, and the age. A group of several items unfolds into
// one line per item. Every action belongs to the feed's state; the row keeps
// only its pointer's hover.
Item {
    id: root
    // The group's values (see CircleActivityScreenState::groupRow).
    property var row: ({})
    property CircleActivityScreenState feed: null
    readonly property string key: row.key || ""
    readonly property bool expanded: row.expanded === true
    readonly property var lines: row.lines || []

    width: parent ? parent.width : 0
    height: main.height + (expanded ? linesColumn.height + 4 : 0) + (row.divider ? 1 : 0)

    Item {
        id: main
        width: root.width
        height: Math.max(face.height, sentence.height, trailing.height) + 24

        // The face: the actor's picture or initial with the verb's badge;
        // without an actor a tinted disc with an upward chevron.
        Tactile {
            id: face
            objectName: "activityFace"
            x: 16
            y: 12
            width: 40
            height: 40
            pressedScale: 0.94
            tap: root.row.canOpenProfile ? function () { root.feed.openActor(root.key) } : null
            Accessible.role: root.row.canOpenProfile ? Accessible.Button : Accessible.Graphic
            Accessible.name: root.row.faceName || ""

            CircleFace {
                visible: root.row.hasActor === true
                size: 40
                image: root.row.image || ""
                initial: root.row.initial || "?"
            }
            Rectangle {
                objectName: "activityNoActor"
                visible: root.row.hasActor !== true
                width: 40
                height: 40
                radius: 20
                color: AppColors.alpha(AppColors.accent, 0.16)
                ActivityVerbMark {
                    anchors.centerIn: parent
                    mark: "upvote"
                    size: 20
                    color: AppColors.accent
                }
            }
            Rectangle {
                objectName: "activityBadge"
                visible: root.row.hasActor === true
                x: 40 - 14
                y: 40 - 14
                width: 18
                height: 18
                radius: 9
                color: AppColors.raised
                border.width: 2
                border.color: AppColors.background
                ActivityVerbMark {
                    objectName: "activityBadgeMark"
                    anchors.centerIn: parent
                    mark: root.row.mark || "sparkles"
                    size: 10
                    color: root.row.accent ? AppColors.accent : AppColors.muted
                }
            }
        }

        // The sentence. The body font is monospaced, so the name drawn alone
        // in its own colour and weight lies exactly over its place in the
        // whole sentence: both stay plain text.
        Tactile {
            id: sentence
            objectName: "activitySentence"
            x: 16 + 40 + 12
            y: (main.height - height) / 2
            width: trailing.x - x - 12
            height: whole.height
            pressedScale: 0.99
            tap: root.row.expandable || root.row.canOpen ? function () { root.feed.tapSentence(root.key) } : null
            Accessible.role: Accessible.StaticText
            Accessible.name: whole.text

            Text {
                id: whole
                objectName: "activitySentenceText"
                width: sentence.width
                text: (root.row.name || "") + " " + (root.row.phrase || "")
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: AppColors.muted
                font: AppTypography.bodyStyle(13.5).font
            }
            Text {
                objectName: "activityName"
                width: sentence.width
                text: root.row.name || ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
                color: AppColors.text
                font: AppTypography.bodyStyle(13.5, {weight: 600}).font
            }
        }

        Item {
            id: trailing
            objectName: "activityTrailing"
            readonly property string kind: root.row.trailing || ""
            readonly property Item shown: kind === "follow" || kind === "friends" || kind === "openCircle" ? pill
                                        : kind === "poster" ? poster
                                        : kind === "stack" ? stack : null
            x: time.x - width - (width > 0 ? 10 : 0)
            y: (main.height - height) / 2
            width: shown ? shown.width : 0
            height: shown ? shown.height : 0

            ActivityPill {
                id: pill
                objectName: "activityPill"
                visible: trailing.shown === pill
                label: trailing.kind === "friends" ? "Friends" : trailing.kind === "openCircle" ? "Open circle" : "Follow back"
                icon: trailing.kind === "friends" ? "check" : null
                primary: trailing.kind === "follow"
                busy: trailing.kind === "follow" && root.row.busy === true
                action: trailing.kind === "follow" ? function () { root.feed.followBack(root.key) }
                      : trailing.kind === "openCircle" && root.row.canOpen ? function () { root.feed.openLead(root.key) }
                      : null
            }
            ActivityPoster {
                id: poster
                objectName: "activityPoster"
                visible: trailing.shown === poster
                width: 38
                height: 56
                url: (root.row.posters || [])[0] || ""
                action: root.row.canOpen ? function () { root.feed.openLead(root.key) } : null
            }
            ActivityPosterStack {
                id: stack
                visible: trailing.shown === stack
                posters: root.row.posters || []
                expanded: root.expanded
                action: root.row.expandable || root.row.canOpen ? function () { root.feed.tapStack(root.key) } : null
            }
        }

        Text {
            id: time
            objectName: "activityTime"
            x: main.width - 16 - width
            y: (main.height - height) / 2
            text: root.row.time || ""
            textFormat: Text.PlainText
            color: AppColors.muted
            font: AppTypography.bodyStyle(12).font
        }
    }

    Column {
        id: linesColumn
        objectName: "activityLines"
        visible: root.expanded
        x: 16 + 40 + 6
        y: main.height - 4
        width: root.width - x - 10
        Repeater {
            model: root.expanded ? root.lines : []
            ActivityExpandedLine {
                required property int index
                required property var modelData
                objectName: "activityLine"
                width: linesColumn.width
                line: modelData
                mark: root.row.mark || "sparkles"
                action: modelData.hasAction ? function () { root.feed.openItem(root.key, index) } : null
            }
        }
    }

    Rectangle {
        objectName: "activityDivider"
        visible: root.row.divider === true
        x: 16 + 40 + 12
        y: root.height - 1
        width: root.width - x - 16
        height: 1
        color: AppColors.alpha(AppColors.outline, 0.7)
    }
}
