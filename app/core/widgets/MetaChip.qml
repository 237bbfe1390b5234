import QtQuick
import Quorvane

// A small rounded chip of a card's meta line (rating with a star, year).
Item {
    id: root

    property string text
    property bool starred: false
    property color starColor: "#FBBF24"
    // The colour the chip sits on (as a card's poster corners assume).
    property color cornerColor: AppColors.background

    implicitWidth: content.implicitWidth + 16
    implicitHeight: 24
    width: implicitWidth
    height: implicitHeight

    // A pill with a one-pixel rim; a grid shows two per card, so it is drawn
    // from one shared picture (see chip_face.h).
    ChipFace {
        objectName: "metaChipFace"
        anchors.fill: parent
        color: AppColors.surface
        borderColor: AppColors.outline
        cornerColor: root.cornerColor
    }

    Row {
        id: content
        anchors.centerIn: parent
        spacing: 4

        AppIcon {
            visible: root.starred
            anchors.verticalCenter: parent.verticalCenter
            size: 12
            color: root.starColor
            icon: [["path", {d: "M12 3.2L14.6 8.6L20.5 9.4L16.2 13.5L17.3 19.4L12 16.6L6.7 19.4L7.8 13.5L3.5 9.4L9.4 8.6Z",
                             stroke: "currentColor", fill: "currentColor", strokeLinejoin: "round"}]]
        }
        Text {
            objectName: "chipText"
            anchors.verticalCenter: parent.verticalCenter
            text: root.text
            textFormat: Text.PlainText
            color: AppColors.alpha(AppColors.text, 0.6)
            font: AppTypography.bodyStyle(14, {weight: 500}).font
        }
    }
}
