import QtQuick

// Help text for a control, shown in a small window of its own below the control after the pointer has
// rested on it a moment. The card is too small to hold it, and a tooltip window never takes the focus.
Item {
    id: tip

    property Item target
    property string text
    property bool hovered

    readonly property bool wanted: hovered && text !== ""

    onWantedChanged: {
        if (wanted)
            delay.restart()
        else {
            delay.stop()
            window.active = false
        }
    }

    Timer {
        id: delay
        interval: 700
        onTriggered: window.active = true
    }

    Loader {
        id: window
        active: false
        sourceComponent: Window {
            flags: Qt.ToolTip | Qt.FramelessWindowHint | Qt.WindowDoesNotAcceptFocus
            color: system.window
            width: label.implicitWidth + 2 * 8
            height: label.implicitHeight + 2 * 5
            // Centred below the control, and kept on its screen.
            x: {
                const centred = tip.target.mapToGlobal(0, 0).x + (tip.target.width - width) / 2
                return Math.round(Math.max(tip.Screen.virtualX, Math.min(centred, tip.Screen.virtualX + tip.Screen.width - width)))
            }
            y: Math.round(tip.target.mapToGlobal(0, tip.target.height).y + 6)
            visible: true

            SystemPalette {
                id: system
                colorGroup: SystemPalette.Active
            }
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.width: 1
                border.color: system.mid
            }
            Text {
                id: label
                anchors.centerIn: parent
                text: tip.text
                color: system.windowText
                font.pixelSize: 12
            }
        }
    }
}
