import QtQuick

// A small prominent button, filled with the desktop's accent colour.
Rectangle {
    id: button

    property string title

    signal clicked

    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }

    implicitWidth: label.implicitWidth + 2 * 10
    implicitHeight: 22
    width: implicitWidth
    height: implicitHeight
    radius: 6
    color: pointer.pressed ? Qt.darker(system.highlight, 1.15) : system.highlight

    Accessible.role: Accessible.Button
    Accessible.name: title
    Accessible.onPressAction: button.clicked()

    Text {
        id: label
        anchors.centerIn: parent
        text: button.title
        color: system.highlightedText
        font.pixelSize: 12
        font.weight: Font.Medium
        Accessible.ignored: true
    }
    MouseArea {
        id: pointer
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
