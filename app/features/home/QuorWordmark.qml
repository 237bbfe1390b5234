import QtQuick
import Quorvane

// The product's wordmark: "Quor" upright, the rest in the accent colour and italic.
Row {
    id: root
    property real size: 24
    Text {
        text: "Quor"
        color: AppColors.text
        font.family: "Fraunces"
        font.pixelSize: root.size
        font.weight: 600
        font.letterSpacing: -0.4
        lineHeight: 1.0
    }
    Text {
        text: "vane"
        color: AppColors.accent
        font.family: "Fraunces"
        font.pixelSize: root.size
        font.weight: 600
        font.italic: true
        font.letterSpacing: -0.4
        lineHeight: 1.0
    }
}
