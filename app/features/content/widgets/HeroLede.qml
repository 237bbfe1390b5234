import QtQuick
import Quorvane

// Title, plot with "Read More", the meta row and, on narrow windows, the
// action bar.
Column {
    id: root
    property var record: ({})
    property var state
    property bool wide
    property bool showActions

    readonly property real titleSize: wide ? (width >= 1000 ? 48 : 36) : 32
    readonly property real plotWidth: wide ? Math.min(width, 576) : width
    property bool expanded: false
    readonly property bool overflows: state ? state.plotOverflows(plotWidth, DesktopShell.textScale) : false

    width: parent ? parent.width : 0

    Text {
        objectName: "detailTitle"
        width: root.width
        text: root.record.title || ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: "white"
        font.family: AppTypography.headFamily
        font.pixelSize: root.titleSize
        font.weight: Font.Bold
        font.letterSpacing: -0.8
        lineHeight: 1.08
    }
    Item { width: 1; height: 12 }
    Item {
        id: plotBox
        width: root.plotWidth
        height: plot.height
        clip: true
        Behavior on height {
            enabled: !AppMotion.reducedMotion
            NumberAnimation { duration: 300; easing.type: Easing.OutCubic }
        }
        Text {
            id: plot
            objectName: "detailPlot"
            width: root.plotWidth
            text: root.record.plot || ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: root.expanded ? 1000 : 3
            elide: Text.ElideRight
            color: Qt.rgba(1, 1, 1, 0.8)
            font.pixelSize: 16
            lineHeight: 1.5
        }
        TapHandler {
            enabled: root.overflows
            onTapped: root.expanded = !root.expanded
        }
    }
    Item { width: 1; height: root.overflows ? 8 : 0 }
    Tactile {
        objectName: "readMore"
        visible: root.overflows
        width: readMoreRow.implicitWidth
        height: readMoreRow.implicitHeight
        tap: function () { root.expanded = !root.expanded }
        Accessible.role: Accessible.Button
        Accessible.name: root.expanded ? "Show less" : "Read More"
        Row {
            id: readMoreRow
            spacing: 6
            Text {
                text: root.expanded ? "Show less" : "Read More"
                color: Qt.rgba(1, 1, 1, 0.7)
                font.pixelSize: 13
                font.weight: Font.Medium
                font.letterSpacing: -0.3
            }
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: "chevron-down"
                size: 15
                strokeWidth: 2
                color: Qt.rgba(1, 1, 1, 0.7)
                rotation: root.expanded ? 180 : 0
                Behavior on rotation { NumberAnimation { duration: 180 } }
            }
        }
    }
    Item { width: 1; height: 20 }
    Flow {
        objectName: "metaRow"
        width: root.width
        spacing: 10
        Rectangle {
            height: typeText.implicitHeight + 4
            width: typeText.implicitWidth + 20
            radius: height / 2
            color: Qt.rgba(1, 1, 1, 0.07)
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.15)
            Text {
                id: typeText
                anchors.centerIn: parent
                text: root.record.typeLabel || ""
                color: Qt.rgba(1, 1, 1, 0.8)
                font.pixelSize: 14
                font.weight: Font.Medium
                font.letterSpacing: -0.2
            }
        }
        Row {
            visible: (root.record.ratingText || "").length > 0
            spacing: 4
            height: 24
            AppIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: [["path", {d: "M12 3.5L14.6 8.8L20.4 9.6L16.2 13.7L17.2 19.5L12 16.8L6.8 19.5L7.8 13.7L3.6 9.6L9.4 8.8L12 3.5Z", fill: "currentColor", stroke: "currentColor"}]]
                size: 18
                color: AppColors.accent
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: root.record.ratingText || ""
                textFormat: Text.PlainText
                color: "white"
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
        }
        Repeater {
            model: [root.record.year > 0 ? String(root.record.year) : "",
                    root.record.runtimeText || "", root.record.genresText || ""].filter(function (t) { return t.length > 0 })
            delegate: Row {
                spacing: 10
                height: 24
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: "·"
                    color: Qt.rgba(1, 1, 1, 0.35)
                    font.pixelSize: 15
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: modelData
                    textFormat: Text.PlainText
                    color: Qt.rgba(1, 1, 1, 0.85)
                    font.pixelSize: 15
                    font.weight: Font.Medium
                }
            }
        }
    }
    Item { width: 1; height: root.showActions ? 24 : 0 }
    DetailActions {
        visible: root.showActions
        width: root.width
        state: root.state
        record: root.record
    }
}
