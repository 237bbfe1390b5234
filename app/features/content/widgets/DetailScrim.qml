import QtQuick

// A darkening strip at the top or bottom edge: black 90 % at the edge, 40 %
// in the middle, clear at the far side.
Rectangle {
    property bool atTop: true
    width: parent ? parent.width : 0
    anchors.top: atTop && parent ? parent.top : undefined
    anchors.bottom: !atTop && parent ? parent.bottom : undefined
    gradient: Gradient {
        GradientStop { position: 0.0; color: Qt.rgba(0, 0, 0, atTop ? 0.9 : 0) }
        GradientStop { position: 0.5; color: Qt.rgba(0, 0, 0, 0.4) }
        GradientStop { position: 1.0; color: Qt.rgba(0, 0, 0, atTop ? 0 : 0.9) }
    }
}
