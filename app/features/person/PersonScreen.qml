import QtQuick
import Qt5Compat.GraphicalEffects
import Quorvane

// One person: round portrait, name with the share button, birth date and
// age, roles and biography, over the titles the person is known for.
CollectionScreen {
    id: page
    objectName: "personScreen"

    readonly property alias personState: ps

    PersonScreenState {
        id: ps
        view: page
    }

    header: Component {
        Row {
            id: head
            objectName: "personHeader"
            width: parent ? parent.width : 0
            spacing: 18
            topPadding: 8

            Item {
                objectName: "personPortrait"
                // The landing place of a portrait flying in from the credits.
                readonly property string flightTag: ps.heroScope.length > 0
                                                    ? "person/" + ps.heroScope + "/" + ps.personId : ""
                readonly property url flightSource: portrait.source
                readonly property int flightDecodeWidth: portrait.sourceSize.width
                readonly property real flightRadius: 48
                width: 96; height: 96
                Rectangle {
                    anchors.fill: parent
                    radius: 48
                    color: AppColors.surface
                    border.width: 1
                    border.color: AppColors.outline
                    Text {
                        objectName: "personInitial"
                        anchors.centerIn: parent
                        visible: portrait.status !== Image.Ready
                        text: ps.initial
                        textFormat: Text.PlainText
                        color: AppColors.text
                        font: AppTypography.headStyle(36, {weight: 700}).font
                    }
                }
                Image {
                    id: portrait
                    readonly property var ref: ps.photo.length > 0
                        ? CdnImages.cdnRef(ps.photo, 200, 96 * Screen.devicePixelRatio) : null
                    anchors.fill: parent
                    source: ref ? ref.source : ""
                    sourceSize.width: ref ? ref.decodeWidth : 0
                    fillMode: Image.PreserveAspectCrop
                    asynchronous: true
                    visible: false
                }
                Rectangle { id: circle; anchors.fill: parent; radius: 48; visible: false }
                OpacityMask {
                    anchors.fill: parent
                    source: portrait
                    maskSource: circle
                    visible: portrait.status === Image.Ready
                }
            }

            Column {
                width: head.width - 96 - 18
                spacing: 8
                Row {
                    spacing: 10
                    Text {
                        objectName: "personName"
                        anchors.verticalCenter: parent.verticalCenter
                        width: Math.min(implicitWidth, head.width - 96 - 18 - 50)
                        text: ps.name
                        textFormat: Text.PlainText
                        elide: Text.ElideRight
                        color: AppColors.text
                        font: AppTypography.headStyle(26, {weight: 700, letterSpacing: -0.5}).font
                    }
                    Tactile {
                        objectName: "personShare"
                        visible: ps.canShare
                        width: 36; height: 36
                        tap: function () { ps.share() }
                        Accessible.role: Accessible.Button
                        Accessible.name: "Share"
                        Rectangle {
                            anchors.fill: parent; radius: 18
                            color: AppColors.surface
                            border.width: 1; border.color: AppColors.outline
                        }
                        AppIcon {
                            anchors.centerIn: parent
                            icon: [["path", {d: "M12 15V4M8 8L12 4L16 8M6 12V19H18V12", stroke: "currentColor"}]]
                            size: 16; strokeWidth: 1.8; color: AppColors.text
                        }
                    }
                }
                Text {
                    objectName: "personMeta"
                    visible: text.length > 0
                    text: ps.metaLine
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(13, {weight: 500}).font
                }
                Flow {
                    width: parent.width
                    spacing: 6
                    Repeater {
                        model: ps.roles
                        Rectangle {
                            required property string modelData
                            width: roleText.implicitWidth + 16; height: 24; radius: 12
                            color: AppColors.alpha(AppColors.text, 0.08)
                            Text {
                                id: roleText
                                anchors.centerIn: parent
                                text: modelData.toUpperCase()
                                textFormat: Text.PlainText
                                color: AppColors.text
                                font: AppTypography.bodyStyle(11, {weight: 600}).font
                            }
                        }
                    }
                }
                Text {
                    objectName: "personBiography"
                    visible: text.length > 0
                    width: parent.width
                    text: ps.biography
                    textFormat: Text.PlainText
                    wrapMode: Text.WordWrap
                    lineHeight: 1.4
                    color: AppColors.muted
                    font: AppTypography.bodyStyle(14).font
                }
                Tactile {
                    objectName: "personReadMore"
                    visible: ps.biographyCut
                    width: moreText.implicitWidth; height: 24
                    tap: function () { ps.toggleBiography() }
                    Text {
                        id: moreText
                        text: ps.expanded ? "Show less" : "Read More"
                        color: AppColors.accent
                        font: AppTypography.bodyStyle(13, {weight: 600}).font
                    }
                }
            }
        }
    }
}
