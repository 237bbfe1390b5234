import QtQuick
import QtQuick.Templates as T
import Quorvane

// Dividers: one pixel of the outline colour, one pixel of space.
T.MenuSeparator {
    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)
    padding: 0
    contentItem: Rectangle {
        implicitWidth: 188
        implicitHeight: AppTheme.components.dividerThickness
        color: AppTheme.components.dividerColor
    }
}
