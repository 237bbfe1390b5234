import QtQuick
import Quorvane

// A placeholder box of a screen that waits for its first answer. Without a
// width or height of its own it takes its parent's.
Rectangle {
    width: parent ? parent.width : 0
    height: parent ? parent.height : 0
    color: AppColors.placeholder
}
