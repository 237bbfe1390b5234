import QtQuick
import Quorvane

// One circle's or direct chat's screen, opened from the inbox (pushed, or in
// the right pane of a wide window when embedded). Until the chat exists it
// shows the chat's name.
PlaceholderPage {
    id: chat
    objectName: "circleChatScreen"
    property string circleId: ""
    property int memberCount: 0
    // Shown in the inbox's right pane: no back button of its own.
    property bool embedded: false

    showBack: !embedded
}
