import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvane

// The search layer over the whole window: the window behind it, captured once
// on opening (again on a resize) and blurred once on the CPU; a header with the category menu
// and close button; the search field; and a panel with results, or the recent
// and popular terms while the field is blank. A tap on the backdrop, the close
// button or Escape closes it.
Item {
    id: overlay
    objectName: "searchOverlay"

    signal dismissed()
    property bool closing: false
    readonly property alias searchState: so
    readonly property alias field: field

    function close() {
        if (closing)
            return
        closing = true
        showUnder()
        so.close()
        dismissed()
    }

    // Once the blurred capture covers the window, the window under it is not
    // drawn at all (it would be drawn every frame only to be covered).
    property Item hiddenUnder: null
    property real hiddenOpacity: 1
    function hideUnder() {
        const source = backdropSource()
        if (closing || hiddenUnder || !source || !backdrop.ready || overlay.opacity < 1)
            return
        hiddenUnder = source
        hiddenOpacity = source.opacity
        source.opacity = 0
    }
    function showUnder() {
        if (hiddenUnder)
            hiddenUnder.opacity = hiddenOpacity
        hiddenUnder = null
    }
    Component.onDestruction: showUnder()
    onOpacityChanged: hideUnder()

    // A page pushed over the whole window from a result (the player that its
    // Stream opens) would open under the overlay: the overlay closes for it.
    property Item rootNavigator: null
    property int depthUnder: 0
    Connections {
        target: overlay.rootNavigator
        function onDepthChanged() {
            if (overlay.rootNavigator.depth > overlay.depthUnder)
                overlay.close()
        }
    }

    // The topmost item under the overlay in its window: what the backdrop shows.
    function backdropSource() {
        if (!parent)
            return null
        const kids = parent.children
        for (let i = kids.length - 1; i >= 0; --i)
            if (kids[i] !== overlay && kids[i].visible && kids[i].objectName !== "searchOverlay")
                return kids[i]
        return null
    }
    function capture() {
        showUnder()
        const source = backdropSource()
        if (!source || source.width <= 0 || source.height <= 0)
            return
        backdrop.capture(source, Qt.size(Math.ceil(source.width / 4), Math.ceil(source.height / 4)))
    }

    anchors.fill: parent
    z: 900
    opacity: 0
    // Called once the overlay stands in its window: the capture needs the
    // window behind it, and the field can take the keyboard only there.
    property bool opened: false
    function open() {
        if (opened || !parent || !Window.window)
            return
        opened = true
        capture()
        opacity = 1
        field.forceActiveFocus()
    }
    onWidthChanged: if (opened) recapture.restart()
    onHeightChanged: if (opened) recapture.restart()
    Timer { id: recapture; interval: 0; onTriggered: overlay.capture() }
    Behavior on opacity { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }

    SearchOverlayState {
        id: so
        view: overlay
        onTextReplaced: function (text) { field.text = text; field.cursorPosition = text.length }
        onCloseRequested: overlay.close()
    }

    // The capture is taken at a quarter of the window's size, blurred once
    // there (sigma 4 there is sigma 16 on screen) and scaled back up.
    SearchBackdrop {
        id: backdrop
        objectName: "searchBackdrop"
        anchors.fill: parent
        radius: 16
        visible: ready
        onReadyChanged: overlay.hideUnder()
    }
    Rectangle {
        anchors.fill: parent
        color: "#8C737373"
    }
    MouseArea {
        objectName: "searchBarrier"
        anchors.fill: parent
        Accessible.role: Accessible.Button
        Accessible.name: "Close search"
        onClicked: overlay.close()
    }

    Column {
        id: content
        objectName: "searchContent"
        width: Math.min(overlay.width - 24, 720)
        x: (overlay.width - width) / 2
        y: 64
        spacing: 16
        transform: Translate { y: (1 - overlay.opacity) * -0.03 * content.height }

        // Header: title, category pill, close button.
        Item {
            width: parent.width
            height: 40
            MouseArea { anchors.fill: parent }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "Search"
                color: "white"
                font: AppTypography.headStyle(24, {weight: 700}).font
            }
            Row {
                anchors.right: parent.right
                spacing: 8
                Tactile {
                    id: categoryButton
                    objectName: "searchCategoryButton"
                    width: categoryRow.implicitWidth + 28
                    height: 40
                    tap: function () { so.openMenu() }
                    Accessible.role: Accessible.Button
                    Accessible.name: so.categoryLabel
                    Rectangle {
                        anchors.fill: parent
                        radius: 20
                        color: AppColors.alpha(AppColors.raised, 0.9)
                        border.width: 1
                        border.color: AppColors.outline
                    }
                    Row {
                        id: categoryRow
                        anchors.centerIn: parent
                        spacing: 6
                        Text {
                            objectName: "searchCategoryLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: so.categoryLabel
                            color: AppColors.text
                            font: AppTypography.bodyStyle(14, {weight: 600}).font
                        }
                        AppIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: "chevron-down"; size: 14; color: AppColors.text
                            rotation: so.menuOpen ? 180 : 0
                            Behavior on rotation { NumberAnimation { duration: 180 } }
                        }
                    }
                }
                Tactile {
                    objectName: "searchClose"
                    width: 40; height: 40
                    tap: function () { overlay.close() }
                    Accessible.role: Accessible.Button
                    Accessible.name: "Close"
                    Rectangle {
                        anchors.fill: parent
                        radius: 20
                        color: AppColors.alpha(AppColors.raised, 0.9)
                        border.width: 1
                        border.color: AppColors.outline
                    }
                    AppIcon { anchors.centerIn: parent; icon: "close"; size: 16; color: AppColors.text }
                }
            }
        }

        // The search field.
        Rectangle {
            objectName: "searchFieldBox"
            width: parent.width
            height: 48
            radius: 24
            color: AppColors.raised
            border.width: 1
            border.color: field.activeFocus ? AppColors.accent : AppColors.outline
            MouseArea { anchors.fill: parent; onClicked: field.forceActiveFocus() }
            AppIcon {
                x: 16
                anchors.verticalCenter: parent.verticalCenter
                icon: [["circle", {cx: "11", cy: "11", r: "6.5", stroke: "currentColor"}],
                       ["path", {d: "M16 16L20.5 20.5", stroke: "currentColor"}]]
                size: 18; strokeWidth: 1.8; color: AppColors.muted
            }
            TextInput {
                id: field
                objectName: "searchField"
                x: 46
                width: parent.width - 46 - 44
                anchors.verticalCenter: parent.verticalCenter
                color: AppColors.text
                selectionColor: AppColors.selection
                selectedTextColor: AppColors.onSelection
                clip: true
                font: AppTypography.bodyStyle(16).font
                onTextChanged: so.typed(text)
                onCursorPositionChanged: so.typed(text)
                onSelectedTextChanged: so.typed(text)
                onPreeditTextChanged: so.typed(text)
                Keys.onReturnPressed: so.submit()
                Keys.onEnterPressed: so.submit()
                Keys.onEscapePressed: overlay.close()
                Text {
                    objectName: "searchHint"
                    anchors.verticalCenter: parent.verticalCenter
                    visible: field.text.length === 0 && field.preeditText.length === 0
                    text: so.hint
                    color: AppColors.muted
                    font: field.font
                }
            }
            Tactile {
                objectName: "searchClear"
                visible: field.text.length > 0
                anchors.right: parent.right
                anchors.rightMargin: 10
                anchors.verticalCenter: parent.verticalCenter
                width: 28; height: 28
                tap: function () { field.text = ""; field.forceActiveFocus() }
                Accessible.role: Accessible.Button
                Accessible.name: "Clear"
                AppIcon { anchors.centerIn: parent; icon: "close"; size: 14; color: AppColors.muted }
            }
        }

        // The panel.
        Rectangle {
            id: panel
            objectName: "searchPanel"
            width: parent.width
            readonly property real room: Math.max(0, overlay.height - content.y - 40 - 48 - 32 - 12)
            height: Math.min(panelBody.implicitHeight + 24, room)
            radius: 24
            color: AppColors.alpha(AppColors.raised, 0.8)
            border.width: 1
            border.color: AppColors.outline
            clip: true
            MouseArea { anchors.fill: parent } // taps on the panel stay in it

            Flickable {
                id: panelFlick
                objectName: "searchPanelScroll"
                anchors.fill: parent
                anchors.margins: 12
                contentHeight: panelBody.implicitHeight
                boundsBehavior: Flickable.StopAtBounds
                clip: true

                Column {
                    id: panelBody
                    width: panelFlick.width

                    // Results.
                    Column {
                        width: parent.width
                        visible: so.searching
                        spacing: 4
                        Item {
                            visible: so.failed
                            width: parent.width
                            height: failedColumn.implicitHeight + 64
                            Column {
                                id: failedColumn
                                anchors.centerIn: parent
                                spacing: 8
                                Text {
                                    objectName: "searchFailed"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: "Couldn't reach search."
                                    color: AppColors.text
                                    font: AppTypography.bodyStyle(14).font
                                }
                                Tactile {
                                    objectName: "searchTryAgain"
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    width: tryText.implicitWidth + 20; height: 32
                                    tap: function () { so.retry() }
                                    Accessible.role: Accessible.Button
                                    Accessible.name: "Try again"
                                    Text {
                                        id: tryText
                                        anchors.centerIn: parent
                                        text: "Try again"
                                        color: AppColors.accent
                                        font: AppTypography.bodyStyle(14, {weight: 600}).font
                                    }
                                }
                            }
                        }
                        Repeater {
                            model: !so.failed && so.resultsPending ? 3 : 0
                            SearchResultRowSkeleton {}
                        }
                        Item {
                            visible: !so.failed && !so.resultsPending && so.resultCount === 0
                            width: parent.width
                            height: nothingText.implicitHeight + 64
                            Text {
                                id: nothingText
                                objectName: "searchNothing"
                                anchors.centerIn: parent
                                text: "Nothing matched that."
                                color: AppColors.muted
                                font: AppTypography.bodyStyle(14).font
                            }
                        }
                        Repeater {
                            objectName: "searchResults"
                            model: so.failed ? [] : so.results
                            SearchResultRow {
                                required property var modelData
                                required property int index
                                result: modelData
                                expanded: so.expandedIndex === index
                                toggleAction: function () { so.toggle(index) }
                                openAction: function () { so.openResult(index) }
                            }
                        }
                    }

                    // Recent searches.
                    Column {
                        objectName: "searchRecent"
                        width: parent.width
                        visible: !so.searching && so.recent.length > 0
                        Item {
                            width: parent.width
                            height: 36
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                x: 4
                                text: "Recent"
                                color: AppColors.text
                                font: AppTypography.headStyle(15, {weight: 700}).font
                            }
                            Tactile {
                                objectName: "searchRecentClear"
                                anchors.right: parent.right
                                anchors.verticalCenter: parent.verticalCenter
                                width: clearText.implicitWidth + 16; height: 30
                                tap: function () { so.clearRecent() }
                                Accessible.role: Accessible.Button
                                Accessible.name: "Clear"
                                Text {
                                    id: clearText
                                    anchors.centerIn: parent
                                    text: "Clear"
                                    color: AppColors.muted
                                    font: AppTypography.bodyStyle(13, {weight: 600}).font
                                }
                            }
                        }
                        Repeater {
                            model: so.recent
                            Tactile {
                                id: recentLine
                                required property string modelData
                                objectName: "searchRecentLine"
                                width: parent.width
                                height: 40
                                pressedScale: 0.99
                                tap: function () { so.replay(recentLine.modelData) }
                                AppIcon {
                                    x: 8
                                    anchors.verticalCenter: parent.verticalCenter
                                    icon: [["circle", {cx: "12", cy: "12", r: "8.5", stroke: "currentColor"}],
                                           ["path", {d: "M12 7.5V12L15 14", stroke: "currentColor"}]]
                                    size: 16; color: AppColors.muted
                                }
                                Text {
                                    x: 34
                                    width: parent.width - 34 - 40
                                    anchors.verticalCenter: parent.verticalCenter
                                    text: recentLine.modelData
                                    textFormat: Text.PlainText
                                    elide: Text.ElideRight
                                    maximumLineCount: 1
                                    color: AppColors.text
                                    font: AppTypography.bodyStyle(14).font
                                }
                                Tactile {
                                    objectName: "searchRecentRemove"
                                    anchors.right: parent.right
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 32; height: 32
                                    tap: function () { so.removeRecent(recentLine.modelData) }
                                    Accessible.role: Accessible.Button
                                    Accessible.name: "Remove \"" + recentLine.modelData + "\" from recent searches"
                                    AppIcon { anchors.centerIn: parent; icon: "close"; size: 13; color: AppColors.muted }
                                }
                            }
                        }
                        Item { width: 1; height: 16 }
                    }

                    // Everyone searching.
                    Column {
                        objectName: "searchSuggestions"
                        width: parent.width
                        visible: !so.searching
                        spacing: 8
                        Text {
                            x: 4
                            height: 28
                            verticalAlignment: Text.AlignVCenter
                            text: "Everyone searching"
                            color: AppColors.text
                            font: AppTypography.headStyle(15, {weight: 700}).font
                        }
                        SkeletonShimmer {
                            visible: so.popularPending
                            width: parent.width
                            height: 30
                            Row {
                                spacing: 8
                                Repeater {
                                    model: [84, 62, 108, 74, 96, 68]
                                    Skeleton { required property int modelData; width: modelData; height: 30; radius: 15 }
                                }
                            }
                        }
                        Flow {
                            width: parent.width
                            spacing: 8
                            visible: !so.popularPending
                            Repeater {
                                model: so.popular
                                Tactile {
                                    id: pill
                                    required property string modelData
                                    objectName: "searchPopularTerm"
                                    width: pillText.implicitWidth + 24
                                    height: 30
                                    tap: function () { so.replay(pill.modelData) }
                                    Rectangle {
                                        anchors.fill: parent
                                        radius: 15
                                        color: AppColors.alpha(AppColors.text, 0.08)
                                        border.width: 1
                                        border.color: AppColors.outline
                                    }
                                    Text {
                                        id: pillText
                                        anchors.centerIn: parent
                                        text: pill.modelData
                                        textFormat: Text.PlainText
                                        color: AppColors.text
                                        font: AppTypography.bodyStyle(13).font
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The category menu: a tap outside it closes it without a choice.
    Item {
        id: menuLayer
        objectName: "searchCategoryMenu"
        anchors.fill: parent
        visible: so.menuOpen
        opacity: so.menuOpen ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 150 } }

        MouseArea {
            anchors.fill: parent
            Accessible.role: Accessible.Button
            Accessible.name: "Dismiss"
            onClicked: so.closeMenu("")
        }
        TypeFilterBar { id: typeMarks; visible: false }
        Rectangle {
            id: menuCard
            readonly property point anchorPoint: menuLayer.visible
                ? categoryButton.mapToItem(menuLayer, categoryButton.width, categoryButton.height) : Qt.point(0, 0)
            width: 176
            height: so.menuOpen ? menuColumn.implicitHeight + 12 : 0
            x: Math.max(0, Math.min(menuLayer.width, anchorPoint.x)) - width
            y: anchorPoint.y + 8
            radius: 16
            clip: true
            color: AppColors.raised
            border.width: 1
            border.color: AppColors.outline
            Behavior on height { NumberAnimation { duration: 150; easing.type: Easing.OutCubic } }
            layer.enabled: true
            layer.effect: DropShadow {
                color: "#66000000"; verticalOffset: 10; radius: 24; samples: 49; transparentBorder: true
            }
            MouseArea { anchors.fill: parent }
            Column {
                id: menuColumn
                x: 6; y: 6
                width: parent.width - 12
                Repeater {
                    model: so.categories
                    Tactile {
                        id: item
                        required property var modelData
                        required property int index
                        readonly property bool current: modelData.name === so.category
                        objectName: "searchCategory:" + modelData.name
                        width: menuColumn.width
                        height: 38
                        pressedScale: 0.98
                        tap: function () { so.closeMenu(item.modelData.name) }
                        Accessible.role: Accessible.MenuItem
                        Accessible.name: modelData.label
                        Rectangle {
                            anchors.fill: parent
                            radius: 10
                            color: item.current ? AppColors.text : "transparent"
                        }
                        Row {
                            x: 12
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 10
                            AppIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                icon: typeMarks.filters[item.index].icon
                                size: 16; strokeWidth: 1.8
                                color: item.current ? AppColors.background : AppColors.text
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: item.modelData.label
                                color: item.current ? AppColors.background : AppColors.text
                                font: AppTypography.bodyStyle(14, {weight: 500}).font
                            }
                        }
                    }
                }
            }
        }
    }
}
