import QtQuick
import QtQuick.Controls
import Quorvane

// The Lists / Franchises header: the mode tabs, the search toggle and field
// (reported trimmed 300 ms after typing pauses), the owner's controls and a
// caption. The field's text lives as long as the header.
Column {
    id: root
    objectName: "collectionsTabs"

    // "lists" or "franchises".
    property string mode: "lists"
    property var chooseMode: null
    property var reportSearch: null
    property string caption: ""
    default property alias trailing: trailingRow.data
    property bool searchOpen: false
    readonly property bool hasText: debounce.text.length > 0

    spacing: 10

    SearchDebounce {
        id: debounce
        onSearch: function (query) { if (root.reportSearch) root.reportSearch(query) }
    }

    Item {
        width: root.width
        height: 44
        Rectangle {
            objectName: "modeTabs"
            height: 44
            width: tabsRow.implicitWidth + 8
            radius: height / 2
            color: AppColors.surface
            border.width: 1
            border.color: AppColors.outline
            Row {
                id: tabsRow
                x: 4; y: 4
                spacing: 4
                Repeater {
                    model: [{mode: "lists", label: "Lists"}, {mode: "franchises", label: "Franchises"}]
                    Tactile {
                        id: tab
                        required property var modelData
                        readonly property bool current: root.mode === modelData.mode
                        objectName: "modeTab_" + modelData.mode
                        width: tabLabel.implicitWidth + 32
                        height: 36
                        pressedScale: 0.97
                        tap: function () { if (root.chooseMode) root.chooseMode(modelData.mode) }
                        Accessible.role: Accessible.PageTab
                        Accessible.name: modelData.label
                        Rectangle {
                            objectName: "modeTabFill"
                            anchors.fill: parent
                            radius: height / 2
                            color: tab.current ? AppColors.accent : "transparent"
                            Behavior on color { ColorAnimation { duration: 160 } }
                        }
                        Text {
                            id: tabLabel
                            anchors.centerIn: parent
                            text: modelData.label
                            textFormat: Text.PlainText
                            color: tab.current ? AppColors.background : AppColors.muted
                            font: AppTypography.bodyStyle(14, {weight: 600}).font
                        }
                    }
                }
            }
        }
        Tactile {
            objectName: "searchToggle"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 36; height: 36
            pressedScale: 0.92
            tap: function () { root.searchOpen = !root.searchOpen }
            Accessible.role: Accessible.Button
            Accessible.name: "Search"
            Rectangle {
                anchors.fill: parent
                radius: 18
                color: "transparent"
                border.width: 1
                border.color: root.hasText ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.4)
                                           : AppColors.outline
            }
            AppIcon {
                anchors.centerIn: parent
                icon: "search"; size: 16; strokeWidth: 2
                color: root.hasText ? AppColors.accent : AppColors.muted
            }
        }
    }

    Rectangle {
        objectName: "searchField"
        visible: root.searchOpen || root.hasText
        width: root.width
        height: 40
        radius: 20
        color: AppColors.surface
        border.width: 1
        border.color: root.hasText ? Qt.rgba(AppColors.accent.r, AppColors.accent.g, AppColors.accent.b, 0.4)
                                   : AppColors.outline
        AppIcon {
            id: glass
            x: 14
            anchors.verticalCenter: parent.verticalCenter
            icon: "search"; size: 15; strokeWidth: 2; color: AppColors.muted
        }
        TextField {
            id: field
            objectName: "searchInput"
            anchors.left: glass.right
            anchors.leftMargin: 8
            anchors.right: cross.left
            anchors.verticalCenter: parent.verticalCenter
            background: null
            color: AppColors.text
            placeholderText: root.mode === "lists" ? "Search lists or creators" : "Search franchises"
            placeholderTextColor: AppColors.muted
            font: AppTypography.bodyStyle(14).font
            onTextChanged: debounce.text = text
        }
        Tactile {
            id: cross
            objectName: "searchClear"
            visible: root.hasText
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: visible ? 28 : 0; height: 28
            tap: function () { field.text = ""; debounce.clear() }
            Accessible.role: Accessible.Button
            Accessible.name: "Clear search"
            AppIcon { anchors.centerIn: parent; icon: "close"; size: 14; strokeWidth: 2; color: AppColors.muted }
        }
    }

    Row {
        id: trailingRow
        objectName: "tabsTrailing"
        width: root.width
        spacing: 8
    }

    Text {
        objectName: "tabsCaption"
        text: root.caption
        textFormat: Text.PlainText
        color: AppColors.muted
        font: AppTypography.bodyStyle(13).font
    }
}
