import QtQuick
import Quorvane

// The page of one user list: its header over a title list that loads the
// list's titles. A new reload key builds a fresh title list, which loads again.
Item {
    id: page
    objectName: "listPage"
    readonly property alias listState: ls
    readonly property Item titles: holder.item

    ListPageState {
        id: ls
        view: page
        onReloadKeyChanged: page.build()
    }

    function build() {
        holder.sourceComponent = null
        holder.sourceComponent = screen
        if (holder.item)
            ls.attach(holder.item)
    }

    Loader {
        id: holder
        anchors.fill: parent
    }

    Component {
        id: screen
        CollectionScreen {
            header: Component {
                Column {
                    objectName: "listHeader"
                    width: parent ? parent.width : 0
                    spacing: 10
                    topPadding: 8

                    Item {
                        width: parent.width
                        height: 42
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width - actions.width - 10
                            spacing: 8
                            Text {
                                objectName: "listPageName"
                                width: Math.min(implicitWidth, parent.width - (globe.visible ? 26 : 0))
                                anchors.verticalCenter: parent.verticalCenter
                                text: ls.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: AppColors.text
                                font: AppTypography.headStyle(21, {weight: 700}).font
                            }
                            AppIcon {
                                id: globe
                                objectName: "listPublicMark"
                                visible: ls.isPublic
                                anchors.verticalCenter: parent.verticalCenter
                                size: 16; strokeWidth: 1.8; color: AppColors.muted
                                icon: [["circle", {cx: 12, cy: 12, r: 9, stroke: "currentColor"}],
                                       ["path", {d: "M3 12h18M12 3c3 3.5 3 14.5 0 18M12 3c-3 3.5-3 14.5 0 18", stroke: "currentColor"}]]
                            }
                        }
                        Row {
                            id: actions
                            anchors.right: parent.right
                            spacing: 8
                            ListRoundAction {
                                objectName: "listBookmark"
                                visible: !ls.canAdd
                                label: ls.saved ? "Remove from saved" : "Save list"
                                iconColor: ls.saved ? AppColors.accent : AppColors.text
                                icon: ls.saved
                                      ? [["path", {d: "M6 3h12v18l-6-4-6 4z", stroke: "currentColor", strokeLinejoin: "round"}],
                                         ["path", {d: "M9 10l2 2 4-4", stroke: "currentColor", strokeLinecap: "round", strokeLinejoin: "round"}]]
                                      : [["path", {d: "M6 3h12v18l-6-4-6 4z", stroke: "currentColor", strokeLinejoin: "round"}],
                                         ["path", {d: "M12 7v6M9 10h6", stroke: "currentColor", strokeLinecap: "round"}]]
                                tap: function () { ls.toggleSaved() }
                            }
                            ListRoundAction {
                                objectName: "listAddTitles"
                                visible: ls.canAdd
                                label: "Add titles"
                                icon: "plus"
                                tap: function () { ls.addTitles() }
                            }
                            ListRoundAction {
                                objectName: "listEdit"
                                visible: ls.canAdd
                                label: "Edit list"
                                icon: [["path", {d: "M4 20h4L19 9l-4-4L4 16z", stroke: "currentColor", strokeLinejoin: "round"}]]
                                tap: function () { ls.editList() }
                            }
                            ListRoundAction {
                                objectName: "listDelete"
                                visible: ls.canAdd
                                label: "Delete list"
                                iconColor: AppColors.danger
                                icon: [["path", {d: "M4 7h16M9 7V4h6v3M6 7l1 13h10l1-13", stroke: "currentColor", strokeLinejoin: "round"}]]
                                tap: function () { ls.deleteList() }
                            }
                        }
                    }

                    Tactile {
                        objectName: "listByline"
                        width: parent.width
                        height: 24
                        pressedScale: ls.ownerTappable ? 0.98 : 1
                        tap: ls.ownerTappable ? function () { ls.openOwner() } : null
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            width: parent.width
                            spacing: 8
                            Rectangle {
                                width: 22; height: 22; radius: 11
                                color: AppColors.placeholder
                                clip: true
                                Text {
                                    anchors.centerIn: parent
                                    visible: ls.ownerImage.length === 0 || avatar.failed
                                    text: ls.ownerInitial
                                    textFormat: Text.PlainText
                                    color: AppColors.muted
                                    font: AppTypography.bodyStyle(10, {weight: 700}).font
                                }
                                RoundedPicture {
                                    id: avatar
                                    anchors.fill: parent
                                    radius: 11
                                    cornerColor: AppColors.placeholder
                                    visible: ls.ownerImage.length > 0 && !failed
                                    readonly property int pixels: Math.round(22 * Screen.devicePixelRatio)
                                    source: ls.ownerImage.length > 0 ? CdnImages.source(ls.ownerImage, pixels) : ""
                                    decodeWidth: pixels
                                }
                            }
                            Text {
                                objectName: "listBylineText"
                                anchors.verticalCenter: parent.verticalCenter
                                width: parent.width - 30
                                text: ls.byline
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                                color: AppColors.muted
                                font: AppTypography.bodyStyle(13).font
                            }
                        }
                    }

                    Text {
                        objectName: "listPageDescription"
                        visible: ls.description.length > 0
                        width: parent.width
                        text: ls.description
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        color: AppColors.text
                        font: AppTypography.bodyStyle(14).font
                    }
                }
            }
        }
    }
}
