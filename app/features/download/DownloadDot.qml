import QtQuick
import Quorvane

// The separator between two labels of a download row.
Item {
    property color color: AppColors.muted
    width: 15
    height: 3
    Rectangle {
        x: 6
        width: 3
        height: 3
        radius: 1.5
        color: AppColors.alpha(parent.color, 0.5)
    }
}
