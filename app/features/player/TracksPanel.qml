import QtQuick
import QtQuick.Controls
import Quorvane

// The "Audio & Subtitles" panel: a tracks page with a Subtitles tab and an
// Audio tab, and the subtitle style page. Every setting takes effect at
// once; a track pick closes it (the state applies the pick).
PanelCard {
    id: panel
    objectName: "tracksPanel"

    property alias tracks: panelState.tracks
    readonly property TracksPanelState tracksState: panelState
    signal done()

    width: 264
    height: Math.min(implicitHeight, 640)
    implicitHeight: 59 + (panelState.appearancePage ? appearance.implicitHeight : tracksPage.implicitHeight)
    title: panelState.title
    onCloseClicked: panel.done()

    TracksPanelState {
        id: panelState
        onCloseRequested: panel.done()
    }

    component SectionLabel: Text {
        textFormat: Text.PlainText
        color: Qt.rgba(1, 1, 1, 0.5)
        font.pixelSize: 10
        font.weight: Font.DemiBold
        font.letterSpacing: 1.4
        leftPadding: 16
        topPadding: 10
        bottomPadding: 4
    }

    component Note: Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: Qt.rgba(1, 1, 1, 0.6)
        font.pixelSize: 12
        leftPadding: 16
        rightPadding: 16
        topPadding: 4
        bottomPadding: 4
    }

    component PanelRow: Rectangle {
        id: row
        property string label
        property bool marked: false
        property bool rowEnabled: true
        property string trailing: ""
        property bool busy: false
        signal tapped()
        width: parent ? parent.width : 0
        height: 40
        color: marked ? Qt.rgba(0.33, 0.62, 1, 0.16) : (area.containsMouse && rowEnabled ? Qt.rgba(1, 1, 1, 0.05) : "transparent")
        opacity: rowEnabled ? 1 : 0.45
        Text {
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.right: tail.left
            anchors.verticalCenter: parent.verticalCenter
            text: row.label
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: row.marked ? "#8fc0ff" : "white"
            font.pixelSize: 13
        }
        Item {
            id: tail
            width: 34
            height: parent.height
            anchors.right: parent.right
            anchors.rightMargin: 6
            Text {
                anchors.centerIn: parent
                visible: !row.busy
                text: row.marked ? "✓" : row.trailing
                color: row.marked ? "#8fc0ff" : Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 14
            }
            BusySpinner { anchors.centerIn: parent; visible: row.busy; size: 14; strokeWidth: 2 }
        }
        MouseArea {
            id: area
            anchors.fill: parent
            hoverEnabled: true
            enabled: row.rowEnabled
            onClicked: row.tapped()
        }
    }

    component PanelTab: Rectangle {
        property string label
        property bool selected
        signal tapped()
        height: 36
        radius: 10
        color: selected ? Qt.rgba(0.33, 0.62, 1, 0.18) : "transparent"
        border.color: selected ? "#5a9bff" : Qt.rgba(1, 1, 1, 0.12)
        Text {
            anchors.centerIn: parent
            text: parent.label
            color: parent.selected ? "#8fc0ff" : Qt.rgba(1, 1, 1, 0.8)
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }
        MouseArea { anchors.fill: parent; onClicked: parent.tapped() }
    }

    component StepButton: Rectangle {
        property string symbol
        property string hint
        property bool stepEnabled: true
        signal tapped()
        width: 32; height: 32; radius: 8
        color: Qt.rgba(1, 1, 1, stepEnabled ? 0.1 : 0.04)
        opacity: stepEnabled ? 1 : 0.4
        Accessible.role: Accessible.Button
        Accessible.name: hint
        Text { anchors.centerIn: parent; text: parent.symbol; color: "white"; font.pixelSize: 16 }
        MouseArea { anchors.fill: parent; anchors.margins: -6; enabled: parent.stepEnabled; onClicked: parent.tapped() }
    }

    component Stepper: Item {
        property string value
        property string earlier
        property string later
        property bool canEarlier
        property bool canLater
        signal stepped(int direction)
        width: parent ? parent.width : 0
        height: 48
        Text {
            anchors.left: parent.left; anchors.leftMargin: 16; anchors.verticalCenter: parent.verticalCenter
            text: "Sync"; color: "white"; font.pixelSize: 13
        }
        Row {
            anchors.right: parent.right; anchors.rightMargin: 12; anchors.verticalCenter: parent.verticalCenter
            StepButton { objectName: "stepEarlier"; symbol: "−"; hint: parent.parent.earlier; stepEnabled: parent.parent.canEarlier; onTapped: parent.parent.stepped(-1) }
            Text {
                width: 54; height: 32
                horizontalAlignment: Text.AlignHCenter; verticalAlignment: Text.AlignVCenter
                text: parent.parent.value; color: "white"; font.pixelSize: 13
            }
            StepButton { objectName: "stepLater"; symbol: "+"; hint: parent.parent.later; stepEnabled: parent.parent.canLater; onTapped: parent.parent.stepped(1) }
        }
    }

    component SliderBlock: Column {
        id: block
        property string label
        property string valueText
        property real from
        property real to
        property real stepSize
        property real value
        signal moved(real value)
        signal released(real value)
        width: parent ? parent.width : 0
        Item {
            width: block.width; height: 26
            Text { x: 16; anchors.verticalCenter: parent.verticalCenter; text: block.label; color: "white"; font.pixelSize: 13 }
            Text {
                anchors.right: parent.right; anchors.rightMargin: 16; anchors.verticalCenter: parent.verticalCenter
                text: block.valueText; color: Qt.rgba(1, 1, 1, 0.7); font.pixelSize: 12
            }
        }
        Slider {
            id: slider
            objectName: "styleSlider"
            x: 8; width: block.width - 16; height: 28
            from: block.from; to: block.to; stepSize: block.stepSize; value: block.value
            onMoved: block.moved(value)
            onPressedChanged: if (!pressed) block.released(value)
            // The theme's control colours: a light knob on a filled groove.
            background: Rectangle {
                x: slider.leftPadding
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: slider.availableWidth
                height: 4
                radius: 2
                color: Qt.rgba(1, 1, 1, 0.22)
                Rectangle {
                    width: slider.visualPosition * parent.width
                    height: parent.height
                    radius: 2
                    color: AppColors.accent
                }
            }
            handle: Rectangle {
                objectName: "styleSliderKnob"
                x: slider.leftPadding + slider.visualPosition * (slider.availableWidth - width)
                y: slider.topPadding + slider.availableHeight / 2 - height / 2
                width: 16; height: 16; radius: 8
                color: slider.pressed ? Qt.darker(AppColors.onControl, 1.1) : AppColors.onControl
                border.width: 1
                border.color: AppColors.control
            }
        }
    }

    // ------------------------------------------------------------ tracks page
    Flickable {
        id: tracksScroll
        objectName: "tracksScroll"
        visible: !panelState.appearancePage
        width: parent.width
        height: parent.height
        contentHeight: tracksPage.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: tracksPage
            width: tracksScroll.width
            topPadding: 10
            bottomPadding: 10

            Row {
                x: 12
                spacing: 8
                PanelTab { objectName: "tabSubtitles"; width: (tracksPage.width - 32) / 2; label: "Subtitles"; selected: !panelState.audioTab; onTapped: panelState.audioTab = false }
                PanelTab { objectName: "tabAudio"; width: (tracksPage.width - 32) / 2; label: "Audio"; selected: panelState.audioTab; onTapped: panelState.audioTab = true }
            }

            // Subtitles tab
            Column {
                width: parent.width
                visible: !panelState.audioTab
                SectionLabel { text: "SUBTITLES" }
                Note {
                    objectName: "noSubtitleTracks"
                    visible: !panelState.hasSubtitleTracks
                    text: "This copy has no subtitle tracks. Another quality may."
                }
                Repeater {
                    model: panelState.subtitleRows
                    delegate: PanelRow {
                        objectName: "subtitleRow"
                        label: modelData.label
                        marked: modelData.marked
                        rowEnabled: modelData.enabled
                        onTapped: panelState.tapSubtitle(index)
                    }
                }
                Note {
                    objectName: "pictureNote"
                    visible: panelState.hasPictureSubtitles
                    text: "Picture subtitles (Blu-ray) cannot be shown. A library subtitle below, or another copy, can."
                }
                Repeater {
                    model: panelState.libraryRows
                    delegate: PanelRow {
                        objectName: "libraryRow"
                        label: modelData.label
                        busy: modelData.busy
                        trailing: "⤓"
                        onTapped: panelState.pickLibrary(index)
                    }
                }
                PanelRow {
                    objectName: "addSubtitleRow"
                    label: panelState.adding ? "Adding subtitle…" : "Add subtitle"
                    busy: panelState.adding
                    trailing: "+"
                    onTapped: panelState.addSubtitle()
                }
                Note {
                    objectName: "tracksMessage"
                    visible: panelState.message.length > 0
                    text: panelState.message
                    color: "#ffb4a8"
                }
                Stepper {
                    objectName: "subtitleSync"
                    value: panelState.subDelayText
                    earlier: "Show subtitles earlier"
                    later: "Show subtitles later"
                    canEarlier: panelState.subDelay > -10
                    canLater: panelState.subDelay < 10
                    onStepped: (direction) => panelState.stepSubDelay(direction)
                }
                PanelRow { objectName: "dialogueOnlyRow"; label: "Dialogue only"; marked: panelState.dialogueOnly; onTapped: panelState.toggleDialogueOnly() }
                PanelRow { objectName: "appearanceRow"; label: "Appearance"; trailing: "›"; onTapped: panelState.appearancePage = true }
                PanelRow {
                    objectName: "reportRow"
                    label: panelState.reported ? "Reported — thank you" : "Subtitles are out of sync"
                    rowEnabled: !panelState.reported
                    onTapped: panelState.report()
                }
            }

            // Audio tab
            Column {
                width: parent.width
                visible: panelState.audioTab
                SectionLabel { text: "AUDIO" }
                Repeater {
                    model: panelState.audioRows
                    delegate: PanelRow {
                        objectName: "audioRow"
                        label: modelData.label
                        marked: modelData.marked
                        onTapped: panelState.tapAudio(index)
                    }
                }
                Stepper {
                    objectName: "audioSync"
                    value: panelState.audioDelayText
                    earlier: "Play sound earlier"
                    later: "Play sound later"
                    canEarlier: panelState.audioDelay > -10
                    canLater: panelState.audioDelay < 10
                    onStepped: (direction) => panelState.stepAudioDelay(direction)
                }
                AudioBoostControl { player: panelState.tracks ? panelState.tracks.player : null }
            }
        }
    }

    // ------------------------------------------------------------ style page
    Flickable {
        id: appearanceScroll
        visible: panelState.appearancePage
        width: parent.width
        height: parent.height
        contentHeight: appearance.implicitHeight
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: appearance
            width: appearanceScroll.width
            topPadding: 6
            bottomPadding: 12
            spacing: 6

            PanelRow { objectName: "backRow"; label: "‹  Subtitles"; onTapped: panelState.appearancePage = false }
            SliderBlock {
                objectName: "sizeSlider"
                label: "Text size"
                valueText: Math.round(panelState.fontSize)
                from: 16; to: 52; stepSize: 1
                value: panelState.fontSize
                onMoved: (v) => panelState.slide("size", v, false)
                onReleased: (v) => panelState.slide("size", v, true)
            }
            SliderBlock {
                objectName: "backgroundSlider"
                label: "Background"
                valueText: Math.round(panelState.backgroundOpacity * 100) + "%"
                from: 0; to: 1; stepSize: 0.05
                value: panelState.backgroundOpacity
                onMoved: (v) => panelState.slide("background", v, false)
                onReleased: (v) => panelState.slide("background", v, true)
            }
            SliderBlock {
                objectName: "liftSlider"
                label: "Position"
                valueText: Math.round(panelState.lift)
                from: 0; to: 180; stepSize: 12
                value: panelState.lift
                onMoved: (v) => panelState.slide("lift", v, false)
                onReleased: (v) => panelState.slide("lift", v, true)
            }
            Text { x: 16; text: "Colour"; color: "white"; font.pixelSize: 13 }
            Flow {
                x: 10
                width: parent.width - 20
                Repeater {
                    model: panelState.colors
                    delegate: Item {
                        objectName: "swatch"
                        width: 44; height: 44
                        Accessible.name: "Subtitle colour " + modelData.name
                        Accessible.selected: index === panelState.colorIndex
                        ToolTip.text: modelData.name
                        ToolTip.visible: swatchArea.containsMouse
                        Rectangle {
                            anchors.centerIn: parent
                            width: 28; height: 28; radius: 14
                            color: modelData.color
                            border.color: Qt.rgba(1, 1, 1, 0.25)
                            Text { anchors.centerIn: parent; visible: index === panelState.colorIndex; text: "✓"; color: "black"; font.pixelSize: 15; font.bold: true }
                        }
                        MouseArea { id: swatchArea; anchors.fill: parent; hoverEnabled: true; onClicked: panelState.pickColor(index) }
                    }
                }
            }
            PanelRow { objectName: "resetRow"; label: "Reset"; onTapped: panelState.resetStyle() }
        }
    }
}
