import QtQuick
import Quorvane

// A placeholder block of the title page's skeletons.
Rectangle {
    color: AppColors.placeholder
}
