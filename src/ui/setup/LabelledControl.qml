import QtQuick

// A control with its title on the left, as the settings window lines up its pickers.
Item {
    id: line

    property string label
    default property alias control: slot.data

    implicitHeight: Math.max(title.implicitHeight, slot.childrenRect.height)

    SetupText {
        id: title
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        width: 150
        source: line.label
        Accessible.ignored: true
    }
    Item {
        id: slot
        anchors.left: title.right
        anchors.leftMargin: 8
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        height: childrenRect.height
    }
}
