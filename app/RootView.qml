import QtQuick

// The client's root view: fills the content area of the host's window.
Rectangle {
    id: root
    objectName: "rootView"

    readonly property string title: "Quorvane"

    color: "#0e0e0d"
}
