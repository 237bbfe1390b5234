import QtQuick
import Quorvane

// The Import card: brings a history across from Letterboxd, IMDb or Trakt.
// Closed it is a header with a chevron; open it shows the known job's panel
// and, unless a job runs, the source pills, the export steps, the option
// rows, the attach and start buttons. Followed by its own 20-pixel gap.
Column {
    id: root
    objectName: "importSection"
    readonly property ImportSectionState sectionState: importModel
    spacing: 0

    ImportSectionState { id: importModel }
    Component.onCompleted: importModel.start()

    SettingsCard {
        id: card
        objectName: "importCard"
        width: root.width
        title: "Import"
        subtitle: "Bring your library across from Letterboxd, IMDb or Trakt."
        icon: "tray-down"
        iconColor: "#00E054"
        tap: function() { importModel.toggleExpanded() }
        trailing: chevron

        Component {
            id: chevron
            AppIcon {
                objectName: "importChevron"
                icon: "chevron-down"
                size: 18
                color: AppColors.muted
                rotation: importModel.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 220 } }
            }
        }

        Column {
            objectName: "importBody"
            visible: importModel.expanded
            width: parent.width
            height: visible ? implicitHeight : 0
            spacing: 0

            // The job panel.
            Column {
                visible: importModel.jobShown
                width: parent.width
                Rectangle {
                    objectName: "importJobPanel"
                    width: parent.width
                    height: panelColumn.implicitHeight + 28
                    radius: 14
                    color: AppColors.background
                    border.width: 1
                    border.color: importModel.jobFailed ? AppColors.danger : AppColors.outline
                    Column {
                        id: panelColumn
                        x: 14
                        y: 14
                        width: parent.width - 28
                        spacing: 6
                        Text {
                            objectName: "importJobTitle"
                            width: parent.width
                            text: importModel.jobTitle
                            textFormat: Text.PlainText
                            color: importModel.jobFailed ? AppColors.danger : AppColors.text
                            font: AppTypography.headStyle(15, {weight: 600}).font
                            wrapMode: Text.Wrap
                        }
                        Text {
                            objectName: "importJobDetail"
                            width: parent.width
                            text: importModel.jobDetail
                            textFormat: Text.PlainText
                            color: AppColors.muted
                            font: AppTypography.bodyStyle(13).font
                            wrapMode: Text.Wrap
                        }
                        Item {
                            visible: importModel.jobRunning
                            width: parent.width
                            height: visible ? 12 : 0
                            Rectangle {
                                objectName: "importBarTrack"
                                y: 6
                                width: parent.width
                                height: 6
                                radius: 3
                                color: AppColors.raised
                                Rectangle {
                                    objectName: "importBarFill"
                                    width: parent.width * importModel.barFraction
                                    height: parent.height
                                    radius: 3
                                    color: importModel.colour
                                }
                            }
                        }
                    }
                }
                Item { width: 1; height: 20 }
            }

            // The form.
            Column {
                objectName: "importForm"
                visible: importModel.formShown
                width: parent.width
                spacing: 0

                Flow {
                    objectName: "importSourcePills"
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: importModel.sources
                        delegate: Tactile {
                            id: pill
                            objectName: "importPill_" + modelData.name
                            readonly property bool chosen: importModel.source === modelData.name
                            width: pillRow.implicitWidth + 28
                            height: 34
                            tap: function() { importModel.selectSource(modelData.name) }
                            Rectangle {
                                width: parent.width
                                height: parent.height
                                radius: height / 2
                                objectName: "importPillFill"
                                color: pill.chosen ? AppColors.raised : AppColors.background
                                border.width: 1
                                border.color: pill.chosen ? AppColors.alpha(modelData.colour, 0.55) : AppColors.outline
                                Row {
                                    id: pillRow
                                    anchors.centerIn: parent
                                    spacing: 8
                                    Rectangle {
                                        anchors.verticalCenter: parent.verticalCenter
                                        width: 8
                                        height: 8
                                        radius: 4
                                        color: modelData.colour
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData.label
                                        textFormat: Text.PlainText
                                        color: importModel.source === modelData.name ? AppColors.text : AppColors.muted
                                        font: AppTypography.bodyStyle(13, {weight: 600}).font
                                    }
                                }
                            }
                        }
                    }
                }
                Item { width: 1; height: 20 }

                Column {
                    objectName: "importSteps"
                    width: parent.width
                    spacing: 10
                    Repeater {
                        model: importModel.steps
                        delegate: Row {
                            objectName: "importStep"
                            width: parent ? parent.width : 0
                            spacing: 10
                            readonly property var words: modelData
                            Rectangle {
                                width: 22
                                height: 22
                                radius: 11
                                color: "transparent"
                                border.width: 1
                                border.color: AppColors.alpha(importModel.colour, 0.6)
                                Text {
                                    anchors.centerIn: parent
                                    text: index + 1
                                    textFormat: Text.PlainText
                                    color: importModel.colour
                                    font: AppTypography.bodyStyle(11, {weight: 600}).font
                                }
                            }
                            // The step text: plain, bold and link words.
                            Flow {
                                objectName: "importStepText"
                                width: parent.width - 32
                                Repeater {
                                    model: words
                                    delegate: Item {
                                        readonly property bool isLink: modelData.kind === "link"
                                        width: word.implicitWidth + (modelData.gap ? spaceMetrics.advanceWidth : 0)
                                        height: word.implicitHeight
                                        Text {
                                            id: word
                                            objectName: isLink ? "importStepLink" : "importStepWord"
                                            text: modelData.text
                                            textFormat: Text.PlainText
                                            color: isLink ? importModel.colour
                                                          : (modelData.kind === "bold" ? AppColors.text : AppColors.muted)
                                            font: AppTypography.bodyStyle(13, {weight: modelData.kind === "bold" ? 600 : 400}).font
                                        }
                                        Rectangle {
                                            visible: isLink
                                            y: word.baselineOffset + 2
                                            width: word.implicitWidth
                                            height: 1
                                            color: AppColors.alpha(importModel.colour, 0.5)
                                        }
                                        MouseArea {
                                            objectName: "importStepLinkArea"
                                            visible: isLink
                                            anchors.fill: word
                                            cursorShape: Qt.PointingHandCursor
                                            onClicked: importModel.openLink(modelData.url)
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
                TextMetrics {
                    id: spaceMetrics
                    font: AppTypography.bodyStyle(13).font
                    text: " "
                }
                Item { width: 1; height: 20 }

                Column {
                    objectName: "importOptions"
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: importModel.optionRows
                        delegate: Tactile {
                            objectName: "importOption_" + modelData.key
                            width: parent ? parent.width : 0
                            height: optionBox.height
                            pressedScale: 0.985
                            tap: function() { importModel.toggleOption(modelData.key) }
                            Rectangle {
                                id: optionBox
                                width: parent.width
                                height: optionText.implicitHeight + 24
                                radius: 12
                                color: AppColors.background
                                border.width: 1
                                border.color: modelData.on ? importModel.colour : AppColors.outline
                                Rectangle {
                                    objectName: "importOptionTick"
                                    x: 12
                                    y: 12
                                    width: 20
                                    height: 20
                                    radius: 5
                                    color: modelData.on ? importModel.colour : "transparent"
                                    border.width: 1.5
                                    border.color: modelData.on ? importModel.colour : AppColors.muted
                                    AppIcon {
                                        anchors.centerIn: parent
                                        visible: modelData.on
                                        icon: "check"
                                        size: 14
                                        color: importModel.onColour
                                    }
                                }
                                Column {
                                    id: optionText
                                    x: 44
                                    y: 12
                                    width: parent.width - 56
                                    spacing: 2
                                    Text {
                                        objectName: "importOptionTitle"
                                        width: parent.width
                                        text: modelData.title
                                        textFormat: Text.PlainText
                                        color: AppColors.text
                                        font: AppTypography.headStyle(14, {weight: 600}).font
                                    }
                                    Text {
                                        objectName: "importOptionNote"
                                        visible: modelData.note.length > 0
                                        width: parent.width
                                        text: modelData.note
                                        textFormat: Text.PlainText
                                        color: AppColors.muted
                                        font: AppTypography.bodyStyle(12.5).font
                                        wrapMode: Text.Wrap
                                    }
                                }
                            }
                        }
                    }
                }
                Item { width: 1; height: 18 }

                SettingsButton {
                    objectName: "importAttach"
                    expand: true
                    icon: "tray-down"
                    label: importModel.attachLabel
                    action: function() { importModel.attach() }
                }
                Item { width: 1; height: 10 }
                SettingsButton {
                    objectName: "importStart"
                    expand: true
                    kind: SettingsButtonKind.Filled
                    fillColor: importModel.colour
                    labelColor: importModel.onColour
                    label: "Start import"
                    busy: importModel.starting
                    action: importModel.canStart ? function() { importModel.startImport() } : null
                }
            }
        }
    }
    Item { objectName: "settingsGap"; width: 1; height: 20 }
}
