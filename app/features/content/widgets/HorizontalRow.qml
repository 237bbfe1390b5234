import QtQuick

// A sideways-scrolling row inside the vertical page: a horizontal wheel or
// trackpad swipe scrolls the row, a vertical wheel goes on to the page.
Flickable {
    id: row
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.DragAndOvershootBounds
    interactive: contentWidth > width
    clip: true

    WheelHandler {
        orientation: Qt.Horizontal
        target: null
        enabled: row.contentWidth > row.width
        onWheel: function (event) {
            const dx = event.angleDelta.x !== 0 ? event.angleDelta.x : 0
            if (dx === 0) {
                event.accepted = false
                return
            }
            row.contentX = Math.max(0, Math.min(row.contentWidth - row.width, row.contentX - dx / 2))
        }
    }
}
