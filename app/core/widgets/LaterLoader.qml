import QtQuick

// A view made between the window's frames, shown once it is whole. An
// asynchronous loader puts the object it makes into the scene as soon as
// that object exists, while the objects below it are still being made over
// the next frames; drawn then, they would stand where nothing has placed
// them yet (all of a column's children at its top) over what lies around.
Loader {
    asynchronous: true
    visible: status === Loader.Ready
}
