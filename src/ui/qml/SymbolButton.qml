import QtQuick

// A borderless button showing one symbol, named for assistive technologies, with help on hover.
Item {
    id: button

    property string symbol
    property color color
    property real symbolSize: 16
    property string name
    property string help

    signal clicked

    implicitWidth: symbolSize
    implicitHeight: symbolSize
    width: implicitWidth
    height: implicitHeight

    Accessible.role: Accessible.Button
    Accessible.name: name
    Accessible.description: help
    Accessible.onPressAction: button.clicked()

    Symbol {
        anchors.centerIn: parent
        name: button.symbol
        color: button.color
        size: button.symbolSize
        opacity: pointer.pressed ? 0.6 : 1
    }
    MouseArea {
        id: pointer
        // A little more than the symbol, so that a small one is easy to hit.
        anchors.fill: parent
        anchors.margins: -4
        hoverEnabled: true
        onClicked: button.clicked()
    }
    HelpTip {
        target: button
        text: button.help
        hovered: pointer.containsMouse && !pointer.pressed
    }
}
