import QtQuick
import QtQuick.Templates as T
import Quorvane

// The client's stock text field: a filled pill with a hairline rim that
// turns into a 1.5-pixel amber ring while the field has the focus.
T.TextField {
    id: control

    readonly property var theme: AppTheme.components

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding,
                            placeholder.implicitWidth + leftPadding + rightPadding, 200)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)

    leftPadding: theme.inputPaddingH
    rightPadding: theme.inputPaddingH
    topPadding: theme.inputPaddingV
    bottomPadding: theme.inputPaddingV

    color: AppColors.text
    selectionColor: theme.selectionColor
    selectedTextColor: AppColors.text
    placeholderTextColor: theme.inputHint.color
    font: AppTypography.bodyStyle(14).font
    verticalAlignment: TextInput.AlignVCenter

    cursorDelegate: Rectangle {
        width: 1.5
        color: control.theme.cursorColor
        visible: control.activeFocus && control.selectionStart === control.selectionEnd
    }

    Text {
        id: placeholder
        x: control.leftPadding
        y: control.topPadding
        width: control.width - control.leftPadding - control.rightPadding
        height: control.height - control.topPadding - control.bottomPadding
        text: control.placeholderText
        font: control.theme.inputHint.font
        color: control.placeholderTextColor
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        visible: !control.length && !control.preeditText
    }

    background: Rectangle {
        objectName: "fieldBackground"
        implicitHeight: 46
        radius: Math.min(control.theme.pillRadius, height / 2)
        color: control.theme.inputFill
        border.width: control.activeFocus ? control.theme.inputFocusedBorderWidth : control.theme.inputBorderWidth
        border.color: control.activeFocus ? control.theme.inputFocusedBorder : control.theme.inputBorder
    }
}
