import QtQuick
import Quorvane

// "How it's rated": one card per outside source in a sideways row, and the
// mean and voters line under it.
Column {
    id: root
    objectName: "ratingsStrip"
    property var sources: []
    property string summary

    visible: sources.length > 0
    height: sources.length > 0 ? implicitHeight : 0
    spacing: 12

    Text {
        text: "HOW IT'S RATED"
        color: AppColors.muted
        font.pixelSize: 11
        font.letterSpacing: 1.6
        font.weight: Font.Medium
    }
    HorizontalRow {
        objectName: "ratingsRow"
        width: root.width
        height: 116
        contentWidth: cards.width
        Row {
            id: cards
            spacing: 12
            Repeater {
                model: root.sources
                delegate: Rectangle {
                    objectName: "ratingCard"
                    width: 170
                    height: 116
                    radius: 16
                    color: AppColors.surface
                    Column {
                        x: 14
                        y: 12
                        width: parent.width - 28
                        spacing: 8
                        Row {
                            width: parent.width
                            clip: true
                            spacing: 3
                            Text {
                                id: valueText
                                text: modelData.value
                                color: modelData.color
                                font.pixelSize: 30
                                font.weight: Font.DemiBold
                            }
                            Text {
                                anchors.baseline: valueText.baseline
                                text: modelData.scale
                                color: AppColors.muted
                                font.pixelSize: 13
                            }
                            Text {
                                anchors.baseline: valueText.baseline
                                visible: modelData.note.length > 0
                                text: modelData.note
                                color: AppColors.muted
                                font.pixelSize: 11
                                wrapMode: Text.NoWrap
                            }
                        }
                        Row {
                            width: parent.width
                            spacing: 6
                            BrandMark {
                                id: mark
                                anchors.verticalCenter: parent.verticalCenter
                                logo: modelData.logo
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - mark.width - 6
                                text: modelData.label.toUpperCase()
                                elide: Text.ElideRight
                                color: AppColors.muted
                                font.pixelSize: 10
                                font.letterSpacing: 1.0
                                font.weight: Font.Medium
                            }
                        }
                        Text {
                            visible: modelData.votes >= 0
                            text: modelData.votesText
                            color: AppColors.muted
                            font.pixelSize: 11
                        }
                    }
                }
            }
        }
    }
    Text {
        objectName: "ratingsSummary"
        visible: root.summary.length > 0
        width: root.width
        text: root.summary
        wrapMode: Text.Wrap
        color: AppColors.muted
        font.pixelSize: 12
    }
}
