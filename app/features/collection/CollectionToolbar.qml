import QtQuick
import Quorvane

// The filter and sort toolbar over a filter state. It never filters: every
// edit makes one new state (computed on the state itself) and hands it to
// `change`; the owner keeps it and gives it back as `filters`.
// `collapsible`: a button row opens at most one panel; else both panels
// are always open. `limitGenres`: selected genres past the first three
// selected are drawn dimmed.
Column {
    id: root
    objectName: "collectionToolbar"

    property var filters
    property var change: null
    property var genres: []
    property bool limitGenres: false
    property bool collapsible: true
    property bool filterOpen: false
    property bool sortOpen: false
    // The see-all listing keeps its own direction per sort: no order track.
    property bool showOrder: true

    readonly property var typeOptions: [
        {label: "All", icon: [["rect", {x: "4", y: "4", width: "7", height: "7", rx: "1.5", stroke: "currentColor"}],
                              ["rect", {x: "13", y: "4", width: "7", height: "7", rx: "1.5", stroke: "currentColor"}],
                              ["rect", {x: "4", y: "13", width: "7", height: "7", rx: "1.5", stroke: "currentColor"}],
                              ["rect", {x: "13", y: "13", width: "7", height: "7", rx: "1.5", stroke: "currentColor"}]]},
        {label: "Movie", icon: [["rect", {x: "3", y: "5", width: "18", height: "14", rx: "2", stroke: "currentColor"}],
                                ["path", {d: "M7 5V19M17 5V19", stroke: "currentColor"}]]},
        {label: "TV Show", icon: [["rect", {x: "3", y: "6", width: "18", height: "12", rx: "2", stroke: "currentColor"}],
                                  ["path", {d: "M9 21H15M12 18V21", stroke: "currentColor"}]]},
        {label: "Anime", icon: [["path", {d: "M12 3L14.5 9H21L15.8 13L17.8 20L12 16L6.2 20L8.2 13L3 9H9.5Z", stroke: "currentColor"}]]},
        {label: "Asian", icon: [["circle", {cx: "12", cy: "12", r: "8.5", stroke: "currentColor"}],
                                ["path", {d: "M3.5 12H20.5M12 3.5C14.5 6 14.5 18 12 20.5M12 3.5C9.5 6 9.5 18 12 20.5", stroke: "currentColor"}]]}
    ]
    readonly property var sorts: ["Default", "Rating", "Year", "Votes", "Title", "Runtime"]
    readonly property var ratings: [{label: "Any", value: 0}, {label: "5+", value: 5}, {label: "6+", value: 6},
                                    {label: "7+", value: 7}, {label: "8+", value: 8}, {label: "9+", value: 9}]
    readonly property var votePresets: [{label: "Any", value: 0}, {label: "1K+", value: 1000}, {label: "10K+", value: 10000},
                                        {label: "50K+", value: 50000}, {label: "100K+", value: 100000}]
    readonly property var yearOptions: {
        const out = [{value: "any", label: "Any"}]
        for (let y = 2026; y >= 1950; --y)
            out.push({value: String(y), label: String(y)})
        return out
    }
    readonly property var closeIcon: [["path", {d: "M6 6L18 18M18 6L6 18", stroke: "currentColor"}]]

    function report(next) { if (root.change) root.change(next) }

    width: parent ? parent.width : 0
    spacing: 12

    // The button row.
    Item {
        visible: root.collapsible
        width: parent.width
        height: visible ? 36 : 0
        Row {
            spacing: 8
            ToolbarButton {
                objectName: "toolbarFilter"
                icon: [["path", {d: "M4 6H20M7 12H17M10 18H14", stroke: "currentColor"}]]
                label: "Filter"
                active: root.filterOpen
                badge: root.filters && root.filters.activeCount >= 1 ? String(root.filters.activeCount) : ""
                chevron: true
                chevronUp: root.filterOpen
                tap: function () {
                    root.filterOpen = !root.filterOpen
                    if (root.filterOpen)
                        root.sortOpen = false
                }
            }
            ToolbarButton {
                objectName: "toolbarSort"
                readonly property bool sorting: root.filters && root.filters.sort !== "Default"
                icon: "sort"
                label: sorting ? root.filters.sort : "Sort"
                active: root.sortOpen || sorting
                chevron: true
                chevronUp: sorting ? root.filters.ascending : root.sortOpen
                tap: function () {
                    root.sortOpen = !root.sortOpen
                    if (root.sortOpen)
                        root.filterOpen = false
                }
            }
        }
        Tactile {
            objectName: "toolbarClear"
            visible: root.filters ? root.filters.clearable : false
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 32; height: 32
            pressedScale: 0.9
            tap: function () { root.report(root.filters.editClear()) }
            Accessible.role: Accessible.Button
            Accessible.name: "Clear filters"
            Rectangle {
                anchors.fill: parent
                radius: 16
                color: AppColors.surface
                border.width: 1
                border.color: AppColors.alpha(AppColors.text, 0.22)
            }
            AppIcon { anchors.centerIn: parent; icon: root.closeIcon; size: 14; strokeWidth: 2; color: AppColors.text }
        }
    }

    // The active filters, each removable.
    Flow {
        objectName: "toolbarChips"
        visible: root.filters ? root.filters.chipLabels.length > 0 : false
        width: parent.width
        spacing: 8
        Repeater {
            model: root.filters ? root.filters.chipLabels : []
            ToolbarChip {
                required property string modelData
                required property int index
                objectName: "toolbarChip:" + modelData
                label: modelData
                trailing: root.closeIcon
                tap: function () { root.report(root.filters.editRemoveChip(index)) }
            }
        }
    }

    // The filter panel.
    Rectangle {
        objectName: "toolbarFilterPanel"
        visible: root.filterOpen || !root.collapsible
        width: parent.width
        height: visible ? filterColumn.implicitHeight + 32 : 0
        radius: 20
        color: AppColors.alpha(AppColors.surface, 0.4)
        border.width: 1
        border.color: AppColors.outline
        Column {
            id: filterColumn
            x: 16; y: 16
            width: parent.width - 32
            spacing: 20

            Column {
                width: parent.width
                spacing: 10
                SectionLabel { label: "Type" }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: root.typeOptions
                        ToolbarChip {
                            required property var modelData
                            objectName: "toolbarType:" + modelData.label
                            label: modelData.label
                            leading: modelData.icon
                            selected: root.filters ? root.filters.type === modelData.label : false
                            tap: function () { root.report(root.filters.editType(modelData.label)) }
                        }
                    }
                }
            }
            Column {
                visible: root.genres.length > 0
                width: parent.width
                spacing: 10
                SectionLabel { label: "Genre" }
                Flickable {
                    objectName: "toolbarGenres"
                    width: parent.width
                    height: Math.min(132, genreFlow.implicitHeight)
                    contentHeight: genreFlow.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    Flow {
                        id: genreFlow
                        width: parent.width
                        spacing: 8
                        Repeater {
                            model: root.genres
                            ToolbarChip {
                                required property string modelData
                                objectName: "toolbarGenre:" + modelData
                                label: modelData
                                selected: root.filters ? root.filters.genres.indexOf(modelData) >= 0 : false
                                dimmed: root.limitGenres && root.filters ? root.filters.genreBeyondLimit(modelData) : false
                                tap: function () { root.report(root.filters.editGenre(modelData)) }
                            }
                        }
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 10
                SectionLabel { label: "Year" }
                Row {
                    width: parent.width
                    spacing: 8
                    YearSelect {
                        objectName: "toolbarYearFrom"
                        width: (parent.width - dash.width - 16) / 2
                        year: root.filters ? root.filters.yearFrom : undefined
                        pick: function (y) { root.report(root.filters.editYearFrom(y)) }
                    }
                    Text {
                        id: dash
                        anchors.verticalCenter: parent.verticalCenter
                        text: "\u2013"
                        color: AppColors.muted
                        font: AppTypography.bodyStyle(13).font
                    }
                    YearSelect {
                        objectName: "toolbarYearTo"
                        width: (parent.width - dash.width - 16) / 2
                        year: root.filters ? root.filters.yearTo : undefined
                        pick: function (y) { root.report(root.filters.editYearTo(y)) }
                    }
                }
            }
            Column {
                width: parent.width
                spacing: 10
                SectionLabel { label: "Min rating" }
                Flow {
                    width: parent.width
                    spacing: 8
                    Repeater {
                        model: root.ratings
                        ToolbarChip {
                            required property var modelData
                            objectName: "toolbarRating:" + modelData.value
                            label: modelData.label
                            selected: root.filters ? root.filters.minRating === modelData.value : false
                            tap: function () { root.report(root.filters.editMinRating(modelData.value)) }
                        }
                    }
                }
            }
            VoteRow {
                objectName: "toolbarMinVotes"
                title: "Min votes"
                hint: "e.g. 100000"
                bound: root.filters ? root.filters.minVotes : 0
                pick: function (v) { root.report(root.filters.editMinVotes(v)) }
            }
            VoteRow {
                objectName: "toolbarMaxVotes"
                title: "Max votes"
                hint: "Any"
                bound: root.filters ? root.filters.maxVotes : 0
                pick: function (v) { root.report(root.filters.editMaxVotes(v)) }
            }
        }
    }

    SectionLabel {
        objectName: "toolbarSortLabel"
        visible: !root.collapsible
        label: "Sort"
    }

    // The sort panel.
    Rectangle {
        objectName: "toolbarSortPanel"
        visible: root.sortOpen || !root.collapsible
        width: parent.width
        height: visible ? sortColumn.implicitHeight + 32 : 0
        radius: 20
        color: AppColors.alpha(AppColors.surface, 0.4)
        border.width: 1
        border.color: AppColors.outline
        Column {
            id: sortColumn
            x: 16; y: 16
            width: parent.width - 32
            spacing: 12
            Flow {
                width: parent.width
                spacing: 8
                Repeater {
                    model: root.sorts
                    ToolbarChip {
                        required property string modelData
                        objectName: "toolbarSort:" + modelData
                        label: modelData
                        selected: root.filters ? root.filters.sort === modelData : false
                        tap: function () { root.report(root.filters.editSort(modelData)) }
                    }
                }
            }
            // The order track.
            Item {
                visible: root.showOrder && (root.filters ? root.filters.sort !== "Default" : false)
                width: parent.width
                height: visible ? 36 : 0
                Rectangle {
                    objectName: "toolbarOrderTrack"
                    anchors.right: parent.right
                    width: orderRow.implicitWidth + 6
                    height: 36
                    radius: 18
                    color: AppColors.surface
                    border.width: 1
                    border.color: AppColors.alpha(AppColors.text, 0.22)
                    Row {
                        id: orderRow
                        x: 3; y: 3
                        Repeater {
                            model: [{label: "Asc", ascending: true, icon: "chevron-up"},
                                    {label: "Desc", ascending: false, icon: "chevron-down"}]
                            Tactile {
                                id: pill
                                required property var modelData
                                readonly property bool chosen: root.filters ? root.filters.ascending === modelData.ascending : false
                                objectName: "toolbarOrder:" + modelData.label
                                width: pillRow.implicitWidth + 20
                                height: 30
                                pressedScale: 0.955
                                tap: function () { root.report(root.filters.editOrder(pill.modelData.ascending)) }
                                Accessible.role: Accessible.Button
                                Accessible.name: modelData.label
                                Accessible.checkable: true
                                Accessible.checked: chosen
                                Rectangle {
                                    anchors.fill: parent
                                    radius: 15
                                    color: pill.chosen ? AppColors.text : "transparent"
                                    Behavior on color { ColorAnimation { duration: 160 } }
                                }
                                Row {
                                    id: pillRow
                                    anchors.centerIn: parent
                                    spacing: 4
                                    AppIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        icon: "chevron-down"; size: 11; strokeWidth: 2
                                        rotation: pill.modelData.ascending ? 180 : 0
                                        color: pill.chosen ? AppColors.background : AppColors.muted
                                    }
                                    Text {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: pill.modelData.label
                                        color: pill.chosen ? AppColors.background : AppColors.muted
                                        font: AppTypography.bodyStyle(12, {weight: 600}).font
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    component SectionLabel: Text {
        property string label
        text: label.toUpperCase()
        font: AppTypography.bodyStyle(11, {weight: 600, letterSpacing: 1.2}).font
        color: AppColors.muted
    }

    component YearSelect: Tactile {
        id: select
        property var year: undefined
        property var pick: null
        readonly property bool hasYear: year !== undefined && year !== null
        height: 36
        pressedScale: 0.955
        Accessible.role: Accessible.ComboBox
        Accessible.name: hasYear ? String(year) : "Any"
        tap: function () { yearMenu.open(root.yearOptions, select.hasYear ? String(select.year) : "any") }
        LiquidSelectMenu {
            id: yearMenu
            control: select
            onChosen: function (value) {
                if (select.pick)
                    select.pick(value === "any" ? undefined : parseInt(value, 10))
            }
        }
        Rectangle {
            anchors.fill: parent
            radius: 18
            color: AppColors.surface
            border.width: 1
            border.color: AppColors.alpha(AppColors.text, 0.22)
        }
        Row {
            anchors.centerIn: parent
            spacing: 6
            Text {
                objectName: "yearSelectLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: select.hasYear ? String(select.year) : "Any"
                color: AppColors.text
                font: AppTypography.bodyStyle(13, {weight: 600}).font
            }
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: "chevron-down"; size: 12; strokeWidth: 2
                color: AppColors.muted
                rotation: yearMenu.menuOpen ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 200 } }
            }
        }
    }

    component VoteRow: Column {
        id: voteRow
        property string title
        property string hint
        property int bound: 0
        property var pick: null
        width: parent ? parent.width : 0
        spacing: 10
        SectionLabel { label: voteRow.title }
        Flow {
            width: parent.width
            spacing: 8
            Repeater {
                model: root.votePresets
                ToolbarChip {
                    required property var modelData
                    objectName: voteRow.objectName + ":" + modelData.value
                    label: modelData.label
                    selected: voteRow.bound === modelData.value
                    tap: function () { if (voteRow.pick) voteRow.pick(modelData.value) }
                }
            }
        }
        Rectangle {
            width: parent.width
            height: 46
            radius: 23
            color: AppColors.surface
            border.width: 1
            border.color: field.activeFocus ? AppColors.accent : AppColors.alpha(AppColors.text, 0.22)
            TextInput {
                id: field
                objectName: voteRow.objectName + "Field"
                x: 18
                width: parent.width - 36
                anchors.verticalCenter: parent.verticalCenter
                inputMethodHints: Qt.ImhDigitsOnly
                color: AppColors.text
                selectByMouse: true
                clip: true
                font: AppTypography.bodyStyle(14).font
                onAccepted: if (voteRow.pick) voteRow.pick(root.filters.votesFieldValue(text))
                Text {
                    visible: field.text.length === 0
                    anchors.verticalCenter: parent.verticalCenter
                    text: voteRow.hint
                    color: AppColors.alpha(AppColors.muted, 0.7)
                    font: field.font
                }
            }
        }
    }
}
