import QtQuick
import Quorvane

// The page of one franchise: its name, description and bookmark over its titles.
CollectionScreen {
    id: page
    objectName: "franchisePage"
    readonly property alias franchiseState: fs

    FranchisePageState { id: fs }

    header: Component {
        Column {
            id: head
            objectName: "franchiseHeader"
            width: parent ? parent.width : 0
            topPadding: 18

            Item {
                width: parent.width
                height: Math.max(nameText.implicitHeight, 42)
                Text {
                    id: nameText
                    objectName: "franchisePageName"
                    x: 52
                    width: parent.width - 52 - 10 - 42
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: fs.name
                    textFormat: Text.PlainText
                    color: AppColors.text
                    font: AppTypography.headStyle(34, {weight: 700, letterSpacing: -1}).font
                }
                ListRoundAction {
                    objectName: "franchiseBookmark"
                    anchors.right: parent.right
                    label: fs.saved ? "Remove from saved" : "Save franchise"
                    iconColor: fs.saved ? AppColors.accent : AppColors.text
                    icon: fs.saved
                          ? [["path", {d: "M6 3h12v18l-6-4-6 4z", stroke: "currentColor", strokeLinejoin: "round"}],
                             ["path", {d: "M9 10l2 2 4-4", stroke: "currentColor", strokeLinecap: "round", strokeLinejoin: "round"}]]
                          : [["path", {d: "M6 3h12v18l-6-4-6 4z", stroke: "currentColor", strokeLinejoin: "round"}],
                             ["path", {d: "M12 7v6M9 10h6", stroke: "currentColor", strokeLinecap: "round"}]]
                    tap: fs.canSave ? function () { fs.toggleSaved() } : null
                }
            }
            Item { width: 1; height: description.visible ? 14 : 0 }
            Text {
                id: description
                objectName: "franchiseDescription"
                visible: fs.description.length > 0
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                maximumLineCount: fs.expanded ? 100000 : 4
                elide: Text.ElideRight
                lineHeight: 1.45
                text: fs.description
                textFormat: Text.PlainText
                color: AppColors.muted
                font: AppTypography.bodyStyle(14).font
            }
            Item { width: 1; height: toggle.visible ? 8 : 0 }
            Tactile {
                id: toggle
                objectName: "franchiseReadMore"
                visible: fs.description.length > 0 && fs.overflows(description.font, head.width, 1.0)
                anchors.horizontalCenter: parent.horizontalCenter
                width: toggleText.implicitWidth
                height: toggleText.implicitHeight + 4
                tap: function () { fs.expanded = !fs.expanded }
                Accessible.role: Accessible.Button
                Accessible.name: toggleText.text
                Accessible.checked: fs.expanded
                Text {
                    id: toggleText
                    text: fs.expanded ? "Show less" : "Read More"
                    textFormat: Text.PlainText
                    font.family: AppTypography.bodyStyle(16).font.family
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    font.underline: true
                    color: AppColors.text
                }
            }
        }
    }
}
