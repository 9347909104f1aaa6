import QtQuick

// A small indeterminate activity indicator: spokes fading round a circle, turned one spoke at a time (ten
// steps a second, so that it costs little while the recogniser works).
Item {
    id: spinner

    property color color
    property bool running
    property int step: 0

    implicitWidth: 16
    implicitHeight: 16
    width: implicitWidth
    height: implicitHeight
    rotation: step * 45

    // The text beside it says what is under way.
    Accessible.ignored: true

    Repeater {
        model: 8
        Rectangle {
            required property int index
            x: (spinner.width - width) / 2
            width: 2
            height: 5
            radius: 1
            color: spinner.color
            opacity: 0.2 + 0.8 * index / 7
            transform: Rotation {
                origin.x: 1
                origin.y: spinner.height / 2
                angle: index * 45
            }
        }
    }

    Timer {
        interval: 100
        repeat: true
        running: spinner.running && spinner.visible
        onTriggered: spinner.step = (spinner.step + 1) % 8
    }
}
