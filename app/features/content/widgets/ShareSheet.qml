import QtQuick
import QtQuick.Controls
import Quorvane

// Shares one link under a title: copy it, or hand it to the mail program.
ContentBottomSheet {
    id: sheet
    objectName: "shareSheet"
    property alias title: shareState.title
    property alias link: shareState.link
    readonly property alias copied: shareState.copied
    maxFraction: 0.85

    ShareSheetState { id: shareState }

    Column {
        width: parent.width
        Item {
            width: parent.width
            height: 44
            Row {
                x: 20
                width: parent.width - 76
                anchors.verticalCenter: parent.verticalCenter
                Text {
                    id: sharePrefix
                    text: "Share "
                    color: AppColors.text
                    font: AppTypography.bodyStyle(17).font
                }
                Text {
                    objectName: "shareHeader"
                    width: Math.min(implicitWidth, parent.width - sharePrefix.width)
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    maximumLineCount: 1
                    text: shareState.title
                    color: AppColors.text
                    font: AppTypography.bodyStyle(17, {weight: 700}).font
                }
            }
            Tactile {
                objectName: "shareClose"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 32
                height: 32
                tap: function () { sheet.close() }
                Accessible.role: Accessible.Button
                Accessible.name: "Close"
                Rectangle {
                    width: 32; height: 32; radius: 16
                    color: Qt.rgba(1, 1, 1, 0.08)
                    AppIcon { anchors.centerIn: parent; size: 16; color: AppColors.text; icon: "close" }
                }
            }
        }
        Text {
            x: 20
            width: parent.width - 40
            text: "Follow people back to send them titles directly."
            color: AppColors.muted
            wrapMode: Text.Wrap
            font: AppTypography.bodyStyle(13).font
        }
        Item { width: 1; height: 16 }
        Rectangle { width: parent.width; height: 1; color: AppColors.outline }
        Row {
            x: 20
            topPadding: 16
            bottomPadding: 20
            spacing: 28
            ShareAction {
                objectName: "shareCopy"
                label: shareState.copied ? "Copied" : "Copy link"
                icon: shareState.copied
                      ? [["path", {d: "M5 12.5L10 17.5L19 7.5", stroke: "currentColor"}]]
                      : [["path", {d: "M10 14a4 4 0 0 0 5.66 0l3-3a4 4 0 0 0-5.66-5.66l-1 1", stroke: "currentColor"}],
                         ["path", {d: "M14 10a4 4 0 0 0-5.66 0l-3 3a4 4 0 0 0 5.66 5.66l1-1", stroke: "currentColor"}]]
                onTapped: shareState.copyLink()
            }
            ShareAction {
                objectName: "shareMail"
                label: "E-mail"
                icon: [["rect", {x: "3.5", y: "5.5", width: "17", height: "13", rx: "2", stroke: "currentColor"}],
                       ["path", {d: "M4 7L12 13L20 7", stroke: "currentColor"}]]
                onTapped: shareState.email()
            }
        }
    }

    component ShareAction: Tactile {
        id: action
        property string label
        property var icon
        signal tapped()
        width: 72
        height: 76
        tap: function () { action.tapped() }
        Accessible.role: Accessible.Button
        Accessible.name: label
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 52; height: 52; radius: 26
            color: Qt.rgba(1, 1, 1, 0.08)
            AppIcon { anchors.centerIn: parent; size: 22; strokeWidth: 1.6; color: AppColors.text; icon: action.icon }
        }
        Text {
            y: 58
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            elide: Text.ElideRight
            text: action.label
            color: AppColors.text
            font: AppTypography.bodyStyle(12).font
        }
    }
}
