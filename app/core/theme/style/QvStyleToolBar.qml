import QtQuick
import QtQuick.Templates as T
import Quorvane

// The app bar: the page colour, flat, also when content scrolls under it.
T.ToolBar {
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    background: Rectangle {
        implicitHeight: 48
        color: AppTheme.components.appBarBackground
    }
}
