import QtQuick
import QtQuick.Controls
import Quorvane

// The circle sheets' text box: the page colour inside a hairline border,
// one line of plain text with its hint in the muted colour.
Rectangle {
    id: box

    property alias input: field
    property alias text: field.text
    property string hint: ""
    property bool readOnly: false
    property real leftInset: 14

    signal edited(string text)
    signal accepted()

    implicitWidth: 280
    implicitHeight: 46
    radius: 12
    color: AppColors.background
    border.width: 1
    border.color: AppColors.outline

    TextField {
        id: field
        x: box.leftInset
        width: parent.width - box.leftInset - 14
        anchors.verticalCenter: parent.verticalCenter
        background: null
        padding: 0
        readOnly: box.readOnly
        selectByMouse: true
        placeholderText: box.hint
        placeholderTextColor: AppColors.muted
        color: AppColors.text
        font: AppTypography.bodyStyle(14).font
        Accessible.name: box.hint
        onTextEdited: box.edited(text)
        onAccepted: box.accepted()
    }
}
