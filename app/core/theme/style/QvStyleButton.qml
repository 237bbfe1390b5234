import QtQuick
import QtQuick.Templates as T
import Quorvane

// The client's stock button: an outlined pill, or, when highlighted, the
// filled amber button of primary actions.
T.Button {
    id: control

    readonly property var theme: AppTheme.components

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    leftPadding: theme.outlinedButtonPaddingH
    rightPadding: theme.outlinedButtonPaddingH
    topPadding: theme.outlinedButtonPaddingV
    bottomPadding: theme.outlinedButtonPaddingV
    font: theme.buttonLabel.font

    readonly property color foreground: highlighted ? theme.filledButtonForeground
                                                    : theme.outlinedButtonForeground

    contentItem: Text {
        text: control.text
        font: control.font
        color: control.foreground
        opacity: control.enabled ? 1 : 0.5
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    background: Rectangle {
        objectName: "buttonBackground"
        implicitHeight: 40
        radius: height / 2
        color: control.highlighted ? control.theme.filledButtonBackground : "transparent"
        border.width: control.highlighted ? 0 : 1
        border.color: control.visualFocus ? AppColors.accent : control.theme.outlinedButtonSide
        opacity: control.enabled ? 1 : 0.5
    }
}
