import QtQuick
import Quorvane

// The filter and sort toolbar over a filter state. Collapsed it shows Filter
// and Sort buttons and a chip row of the active filters; the panels open
// below. `target` is the screen state: it has filters, setType, toggleGenre,
// setSort, removeChip and clearFilters. `showOrder` off hides the order switch.
Column {
    id: root
    objectName: "collectionToolbar"

    property var target
    property var genres: []
    property bool fadeExtraGenres: false
    property bool showOrder: true
    property string panel: ""   // "", "filter" or "sort"
    readonly property var filters: target ? target.filters : null
    readonly property var types: ["All", "Movie", "TV Show", "Anime", "Asian"]
    readonly property var sorts: ["Default", "Rating", "Year", "Votes", "Title", "Runtime"]

    width: parent ? parent.width : 0
    spacing: 10

    Flow {
        width: parent.width
        spacing: 8
        ToolbarButton {
            objectName: "toolbarFilter"
            icon: [["path", {d: "M4 6H20M7 12H17M10 18H14", stroke: "currentColor"}]]
            label: "Filter"
            active: root.panel === "filter"
            badge: root.filters && root.filters.activeCount > 0 ? String(root.filters.activeCount) : ""
            chevron: true
            tap: function () { root.panel = root.panel === "filter" ? "" : "filter" }
        }
        ToolbarButton {
            objectName: "toolbarSort"
            icon: "sort"
            label: root.filters && root.filters.sort !== "Default" ? root.filters.sort : "Sort"
            active: root.panel === "sort"
            chevron: true
            tap: function () { root.panel = root.panel === "sort" ? "" : "sort" }
        }
        Repeater {
            model: root.filters ? root.filters.chipLabels : []
            ToolbarButton {
                required property string modelData
                required property int index
                objectName: "toolbarChip"
                label: modelData
                icon: "close"
                tap: function () { root.target.removeChip(index) }
            }
        }
    }

    Rectangle {
        objectName: "toolbarFilterPanel"
        visible: root.panel === "filter"
        width: parent.width
        height: filterColumn.implicitHeight + 24
        radius: 16
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.outline
        Column {
            id: filterColumn
            x: 12; y: 12
            width: parent.width - 24
            spacing: 10
            Text { text: "Type"; color: AppColors.muted; font: AppTypography.bodyStyle(12, {weight: 600}).font }
            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: root.types
                    ToolbarButton {
                        required property string modelData
                        objectName: "toolbarType:" + modelData
                        label: modelData
                        active: root.filters && root.filters.type === modelData
                        tap: function () { root.target.setType(modelData) }
                    }
                }
            }
            Text {
                visible: root.genres.length > 0
                text: "Genres"; color: AppColors.muted; font: AppTypography.bodyStyle(12, {weight: 600}).font
            }
            Flow {
                width: parent.width
                spacing: 6
                Repeater {
                    model: root.genres
                    ToolbarButton {
                        required property string modelData
                        readonly property int position: root.filters ? root.filters.genres.indexOf(modelData) : -1
                        objectName: "toolbarGenre:" + modelData
                        label: modelData
                        active: position >= 0
                        opacity: root.fadeExtraGenres && position >= 3 ? 0.5 : 1
                        tap: function () { root.target.toggleGenre(modelData) }
                    }
                }
            }
            ToolbarButton {
                visible: root.filters && root.filters.activeCount > 0
                objectName: "toolbarClear"
                label: "Clear filters"
                tap: function () { root.target.clearFilters() }
            }
        }
    }

    Rectangle {
        objectName: "toolbarSortPanel"
        visible: root.panel === "sort"
        width: parent.width
        height: sortFlow.implicitHeight + 24
        radius: 16
        color: AppColors.surface
        border.width: 1
        border.color: AppColors.outline
        Flow {
            id: sortFlow
            x: 12; y: 12
            width: parent.width - 24
            spacing: 6
            Repeater {
                model: root.sorts
                ToolbarButton {
                    required property string modelData
                    objectName: "toolbarSort:" + modelData
                    label: modelData
                    active: root.filters && root.filters.sort === modelData
                    tap: function () { root.target.setSort(modelData) }
                }
            }
            ToolbarButton {
                visible: root.showOrder
                objectName: "toolbarOrder"
                label: root.filters && root.filters.ascending ? "Ascending" : "Descending"
                tap: function () { if (root.target.toggleOrder) root.target.toggleOrder() }
            }
        }
    }
}
