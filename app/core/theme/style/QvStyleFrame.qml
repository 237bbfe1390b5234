import QtQuick
import QtQuick.Templates as T
import Quorvane

// The client's stock card: surface colour, corners of 18, no border.
T.Frame {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            contentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             contentHeight + topPadding + bottomPadding)
    padding: 12

    background: Rectangle {
        objectName: "cardBackground"
        color: AppTheme.components.cardColor
        radius: AppTheme.components.cardRadius
    }
}
