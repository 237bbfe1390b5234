import QtQuick
import Quorvane

// The one button of the settings cards. Enabled only with an action and not
// busy; otherwise dimmed to 55 % and deaf to presses. While busy a small
// spinner stands alone in place of the icon and label.
Tactile {
    id: button

    property string label: ""
    property var action: null
    property var icon: null
    property int kind: SettingsButtonKind.Plain
    property bool busy: false
    // Overrides of the filled kind; transparent means "not given".
    property color fillColor: "transparent"
    property color labelColor: "transparent"
    property bool expand: false
    readonly property bool usable: action !== null && action !== undefined && !busy

    readonly property color tone: {
        if (kind === SettingsButtonKind.Filled)
            return labelColor.a > 0 ? labelColor : AppColors.background
        if (kind === SettingsButtonKind.Danger)
            return AppColors.danger
        return AppColors.text
    }
    readonly property color fill: kind === SettingsButtonKind.Filled
                                  ? (fillColor.a > 0 ? fillColor : AppColors.accent) : "transparent"
    readonly property color outline: {
        if (kind === SettingsButtonKind.Filled)
            return fill
        if (kind === SettingsButtonKind.Danger)
            return AppColors.alpha(AppColors.danger, 0.45)
        return AppColors.outline
    }

    readonly property bool hasIcon: icon !== null && icon !== undefined && icon !== ""
    readonly property real iconSpace: hasIcon ? 24 : 0
    implicitWidth: expand && parent ? parent.width : Math.max(labelText.implicitWidth + iconSpace + 32, 44)
    implicitHeight: 38
    width: implicitWidth
    height: implicitHeight
    opacity: usable ? 1 : 0.55
    enabled: usable
    tap: usable ? function() { button.action() } : null

    Accessible.role: Accessible.Button
    Accessible.name: label

    Rectangle {
        objectName: "settingsButtonFace"
        width: button.width
        height: button.height
        radius: height / 2
        color: button.fill
        border.width: 1
        border.color: button.outline

        BusySpinner {
            objectName: "settingsButtonSpinner"
            anchors.centerIn: parent
            visible: button.busy
            size: 16
            color: button.tone
        }

        Row {
            id: row
            anchors.centerIn: parent
            visible: !button.busy
            spacing: 8

            AppIcon {
                objectName: "settingsButtonIcon"
                visible: button.hasIcon
                anchors.verticalCenter: parent.verticalCenter
                icon: visible ? button.icon : ""
                size: 16
                color: button.tone
            }
            Text {
                id: labelText
                objectName: "settingsButtonLabel"
                anchors.verticalCenter: parent.verticalCenter
                width: Math.min(implicitWidth, button.width - 32 - button.iconSpace)
                text: button.label
                textFormat: Text.PlainText
                color: button.tone
                font: AppTypography.headStyle(14, {weight: 600}).font
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
