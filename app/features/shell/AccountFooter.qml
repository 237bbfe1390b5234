import QtQuick
import QtQuick.Controls
import Quorvane

// The sidebar's account row: the signed-in user's initial and name, or "?"
// and "Sign in".
Tactile {
    id: footer
    property bool collapsed: false
    property bool selected: false
    readonly property string label: AuthService.signedIn ? AuthService.displayName : "Sign in"
    readonly property string initial: AuthService.signedIn ? AuthService.initial : "?"
    signal activated()

    objectName: "accountFooter"
    height: 46
    pressedScale: 0.985
    tap: function () { footer.activated() }

    Accessible.role: Accessible.Button
    Accessible.name: label
    Accessible.checked: selected
    ToolTip.visible: collapsed && hover.hovered
    ToolTip.text: label

    HoverHandler { id: hover }

    Rectangle {
        width: footer.width
        height: footer.height
        radius: 10
        color: footer.selected ? AppColors.alpha(AppColors.selection, 0.16)
                               : hover.hovered ? AppColors.alpha(AppColors.text, 0.06) : "transparent"
        Behavior on color { ColorAnimation { duration: 120 } }

        Rectangle {
            id: avatar
            x: footer.collapsed ? (parent.width - width) / 2 : 8
            anchors.verticalCenter: parent.verticalCenter
            width: 30
            height: 30
            radius: 8
            color: AppColors.placeholder
            Text {
                objectName: "accountInitial"
                anchors.centerIn: parent
                text: footer.initial
                color: footer.selected ? AppColors.selection : AppColors.muted
                font: AppTypography.headStyle(13, {weight: 600}).font
            }
        }
        Text {
            objectName: "accountLabel"
            visible: !footer.collapsed
            anchors.left: avatar.right
            anchors.leftMargin: 10
            anchors.right: parent.right
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            text: footer.label
            elide: Text.ElideRight
            maximumLineCount: 1
            color: AppColors.text
            font: AppTypography.bodyStyle(13, {weight: 600}).font
        }
    }
}
