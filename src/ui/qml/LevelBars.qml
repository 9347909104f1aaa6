import QtQuick
import Quillvoce.Ui

// The input level as a row of small bars, lit from the left as the level rises.
Item {
    id: bars

    property real level
    property int count: 12
    property color litColor
    property color unlitColor

    implicitWidth: count * 4 + (count - 1) * 2
    implicitHeight: 8
    width: implicitWidth
    height: implicitHeight

    Repeater {
        model: bars.count
        Rectangle {
            required property int index
            x: index * 6
            width: 4
            height: 8
            radius: 2
            color: OverlayFormat.isBarLit(bars.level, index, bars.count) ? bars.litColor : bars.unlitColor

            Behavior on color {
                ColorAnimation {
                    duration: 80
                    easing.type: Easing.Linear
                }
            }
        }
    }
}
