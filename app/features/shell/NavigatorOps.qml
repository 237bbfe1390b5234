import QtQuick
import QtQuick.Controls

// The StackView calls that C++ makes (push and pop are script functions of
// StackView): one instance per QML engine, used by stack_navigation.cpp.
QtObject {
    function push(navigator, component, properties, immediate) {
        return navigator.push(component, properties, immediate ? StackView.Immediate : StackView.Transition)
    }
    function replace(navigator, component, properties) {
        return navigator.replace(component, properties, StackView.Transition)
    }
    function pop(navigator) {
        navigator.pop()
    }
    function popToFirst(navigator) {
        navigator.pop(null)
    }
}
