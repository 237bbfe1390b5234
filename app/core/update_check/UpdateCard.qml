import QtQuick
import Quorvane

// The update offer and its four stages: idle (notes, Download / Skip),
// running (progress, Download in background / Cancel), ready (Install /
// Later) and failed (Try again / Skip). `framed` draws the card's own frame
// (the banner); the sheet shows it without one.
Item {
    id: card

    property var entry
    property bool framed: true
    signal done()

    readonly property alias logic: cardState
    readonly property int inset: framed ? 14 : 0

    implicitWidth: 420
    implicitHeight: column.implicitHeight + 2 * inset

    UpdateCardState {
        id: cardState
        entry: card.entry
        onDone: card.done()
    }

    Rectangle {
        objectName: "updateCardFrame"
        anchors.fill: parent
        visible: card.framed
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.outline
        radius: 16
    }

    Column {
        id: column
        x: card.inset
        y: card.inset
        width: card.width - 2 * card.inset
        spacing: 12

        // Head: badge, title and the version line.
        Row {
            width: parent.width
            spacing: 12

            Rectangle {
                objectName: "updateBadge"
                width: 38
                height: 38
                radius: 19
                readonly property color tint: cardState.failed ? AppColors.danger : AppColors.accent
                color: Qt.rgba(tint.r, tint.g, tint.b, 0.12)

                AppIcon {
                    anchors.centerIn: parent
                    size: 18
                    icon: cardState.iconName
                    color: parent.tint
                }
            }

            Column {
                width: parent.width - 50
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Text {
                    objectName: "updateTitle"
                    width: parent.width
                    text: cardState.title
                    color: AppColors.text
                    font: AppTypography.headStyle(16).font
                    elide: Text.ElideRight
                }
                Text {
                    objectName: "updateVersionLine"
                    width: parent.width
                    text: cardState.versionLine
                    textFormat: Text.PlainText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                    elide: Text.ElideRight
                    maximumLineCount: 1
                }
            }
        }

        Text {
            objectName: "updateInstallNote"
            width: parent.width
            visible: text.length > 0
            text: cardState.installNote
            color: AppColors.muted
            font: AppTypography.bodyStyle(13).font
            wrapMode: Text.WordWrap
        }

        // Release notes (idle).
        Column {
            objectName: "updateBullets"
            width: parent.width
            spacing: 4
            visible: cardState.bullets.length > 0

            Repeater {
                model: cardState.bullets
                delegate: Row {
                    required property string modelData
                    width: parent ? parent.width : 0
                    spacing: 8

                    Rectangle {
                        width: 5
                        height: 5
                        radius: 2.5
                        y: 7
                        color: AppColors.accent
                    }
                    Text {
                        objectName: "updateBullet"
                        width: parent.width - 13
                        text: modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.WordWrap
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(13).font
                        lineHeightMode: Text.ProportionalHeight
                        lineHeight: 1.45
                    }
                }
            }
        }

        Text {
            id: moreLink
            objectName: "updateMoreLink"
            visible: text.length > 0
            text: cardState.moreLabel
            color: AppColors.accent
            font: AppTypography.bodyStyle(13, { weight: 600 }).font
            Accessible.role: Accessible.Button
            Accessible.name: text
            Accessible.onPressAction: cardState.showMore()

            TapHandler {
                onTapped: cardState.showMore()
            }
        }

        // Progress (running).
        Column {
            objectName: "updateProgress"
            width: parent.width
            spacing: 6
            visible: cardState.stage === "running"

            Rectangle {
                id: track
                objectName: "updateProgressTrack"
                width: parent.width
                height: 4
                radius: 2
                color: AppColors.control
                clip: true

                readonly property bool indeterminate: cardState.fraction < 0

                Rectangle {
                    objectName: "updateProgressFill"
                    height: parent.height
                    radius: 2
                    color: AppColors.accent
                    width: track.indeterminate ? track.width * 0.3 : track.width * cardState.fraction
                    x: track.indeterminate ? sweep.position * (track.width * 1.3) - track.width * 0.3 : 0

                    QtObject {
                        id: sweep
                        property real position: 0
                    }
                    NumberAnimation {
                        target: sweep
                        property: "position"
                        from: 0
                        to: 1
                        duration: 1200
                        loops: Animation.Infinite
                        running: track.indeterminate && track.visible && !AppMotion.reducedMotion
                    }
                }
            }

            Item {
                width: parent.width
                height: amount.implicitHeight

                Text {
                    id: amount
                    objectName: "updateAmount"
                    text: cardState.amountText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
                Text {
                    objectName: "updatePercent"
                    anchors.right: parent.right
                    text: cardState.percentText
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(12).font
                }
            }
        }

        Text {
            objectName: "updateBody"
            width: parent.width
            visible: text.length > 0
            text: cardState.bodyText
            wrapMode: Text.WordWrap
            color: AppColors.muted
            font: AppTypography.bodyStyle(13).font
        }

        // Actions: the primary pill fills the row, the secondary one sits at its right.
        Item {
            width: parent.width
            height: 44

            Tactile {
                id: secondary
                objectName: "updateSecondary"
                anchors.right: parent.right
                width: secondaryLabel.implicitWidth + 36
                height: 44
                pressedScale: 0.955
                tap: function() { cardState.secondary() }
                Accessible.role: Accessible.Button
                Accessible.name: secondaryLabel.text

                Rectangle {
                    anchors.fill: parent
                    radius: 22
                    color: "transparent"
                    border.width: 1
                    border.color: AppColors.outline
                    Text {
                        id: secondaryLabel
                        anchors.centerIn: parent
                        text: cardState.secondaryLabel
                        color: AppColors.muted
                        font: AppTypography.headStyle(14).font
                    }
                }
            }

            Tactile {
                objectName: "updatePrimary"
                anchors.left: parent.left
                anchors.right: secondary.left
                anchors.rightMargin: 10
                height: 44
                pressedScale: 0.955
                tap: function() { cardState.primary() }
                Accessible.role: Accessible.Button
                Accessible.name: primaryLabel.text

                Rectangle {
                    anchors.fill: parent
                    radius: 22
                    color: AppColors.accent
                    Text {
                        id: primaryLabel
                        anchors.centerIn: parent
                        text: cardState.primaryLabel
                        color: AppColors.background
                        font: AppTypography.headStyle(14).font
                    }
                }
            }
        }
    }
}
