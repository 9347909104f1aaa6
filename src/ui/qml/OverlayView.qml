import QtQuick
import Quillvoce.Ui

// The floating card: one phase of a dictation, with the recording's time and level. The controller sets
// the phase and the width; the card's natural height follows from its content (implicitHeight).
Item {
    id: view

    // The overlay's model: level, elapsed, stop(), copy(), dismiss().
    property QtObject model
    // "recording", "transcribing", "success", "message" or "recovery".
    property string phase: "recording"
    property string text
    property bool isError: false
    // Whether a compositor blends the card with what lies below; without one the window is cut to the
    // card's shape, and the card is drawn opaque.
    property bool translucent: true
    // Whether the card is on screen: animations run only then.
    property bool shown: false

    readonly property real outerMargin: 6
    implicitHeight: card.implicitHeight + 2 * outerMargin

    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }

    // The desktop's colours by role, and the standard hues that read well on the card in light and dark.
    readonly property bool dark: system.window.hslLightness < 0.5
    readonly property color primary: system.windowText
    readonly property color secondary: Qt.rgba(primary.r, primary.g, primary.b, 0.6)
    readonly property color green: dark ? "#33d17a" : "#26a269"
    readonly property color blue: dark ? "#62a0ea" : "#1c71d8"
    readonly property color orange: dark ? "#ffa348" : "#e66100"
    readonly property color red: dark ? "#f66151" : "#e01b24"

    // Without a compositor the window's corners are cut away; what remains of this backdrop is what the
    // card's rounded edge blends into.
    Rectangle {
        anchors.fill: parent
        visible: !view.translucent
        color: system.window
    }

    // A soft edge below the card, where a compositor can show it.
    Repeater {
        model: view.translucent ? 4 : 0
        Rectangle {
            required property int index
            x: card.x - index - 1
            y: card.y - index
            width: card.width + 2 * (index + 1)
            height: card.height + 2 * (index + 1)
            radius: card.radius + index + 1
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, [0.10, 0.06, 0.035, 0.02][index])
        }
    }

    Rectangle {
        id: card
        x: view.outerMargin
        y: view.outerMargin
        width: view.width - 2 * view.outerMargin
        height: view.height - 2 * view.outerMargin
        implicitHeight: content.height + 2 * 11
        radius: 16
        color: Qt.rgba(system.window.r, system.window.g, system.window.b, view.translucent ? 0.92 : 1)
        border.width: 1
        border.color: Qt.rgba(view.primary.r, view.primary.g, view.primary.b, 0.08)

        Loader {
            id: content
            x: 14
            y: 11
            width: card.width - 2 * 14
            height: item ? item.implicitHeight : 0
            sourceComponent: {
                switch (view.phase) {
                case "transcribing": return transcribing
                case "success": return success
                case "message": return message
                case "recovery": return recovery
                default: return recording
                }
            }
        }
    }

    Component {
        id: recording
        Item {
            implicitHeight: Math.max(appIcon.height, timeColumn.height, stopButton.height)

            Image {
                id: appIcon
                anchors.verticalCenter: parent.verticalCenter
                width: 42
                height: 42
                source: "icons/quillvoce.svg"
                sourceSize: Qt.size(42 * Screen.devicePixelRatio, 42 * Screen.devicePixelRatio)
                smooth: true
                mipmap: true
                Accessible.ignored: true
            }
            Item {
                id: timeColumn
                anchors.left: appIcon.right
                anchors.leftMargin: 12
                anchors.right: stopButton.left
                anchors.rightMargin: 12
                anchors.verticalCenter: parent.verticalCenter
                height: time.height + 4 + bars.height

                TimeText {
                    id: time
                    text: OverlayFormat.recordingTime(view.model ? view.model.elapsed : 0)
                    color: view.primary
                    availableWidth: timeColumn.width
                }
                LevelBars {
                    id: bars
                    anchors.top: time.bottom
                    anchors.topMargin: 4
                    level: view.model ? view.model.level : 0
                    count: 12
                    litColor: Qt.rgba(view.red.r, view.red.g, view.red.b, 0.85)
                    unlitColor: Qt.rgba(view.primary.r, view.primary.g, view.primary.b, 0.15)
                }
            }
            SymbolButton {
                id: stopButton
                objectName: "stopButton"
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                symbol: "stop-circle"
                color: view.red
                symbolSize: 22
                name: "Stop recording"
                help: "Stop recording and transcribe"
                onClicked: view.model.stop()
            }
        }
    }

    Component {
        id: transcribing
        Item {
            implicitHeight: Math.max(spinner.height, label.implicitHeight)

            Spinner {
                id: spinner
                anchors.verticalCenter: parent.verticalCenter
                color: view.primary
                running: view.shown
            }
            Text {
                id: label
                anchors.left: spinner.right
                anchors.leftMargin: 12
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: "Transcribing\u2026"
                color: view.primary
                font.pixelSize: 14
                font.weight: Font.Medium
                wrapMode: Text.Wrap
            }
        }
    }

    Component {
        id: success
        Item {
            implicitHeight: Math.max(symbol.height, label.implicitHeight)

            Symbol {
                id: symbol
                anchors.verticalCenter: parent.verticalCenter
                name: "checkmark-circle"
                color: view.green
                size: 18
            }
            Text {
                id: label
                anchors.left: symbol.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                text: view.text
                color: view.primary
                font.pixelSize: 14
                font.weight: Font.Medium
                wrapMode: Text.Wrap
            }
        }
    }

    Component {
        id: message
        Item {
            implicitHeight: Math.max(symbol.y + symbol.height, label.implicitHeight)

            FontMetrics {
                id: lineMetrics
                font: label.font
            }
            // Level with the first line of the text, however many lines follow.
            Symbol {
                id: symbol
                y: Math.round((lineMetrics.height - height) / 2)
                name: view.isError ? "warning-triangle" : "info-circle"
                color: view.isError ? view.orange : view.blue
                size: 16
            }
            Text {
                id: label
                anchors.left: symbol.right
                anchors.leftMargin: 10
                anchors.right: parent.right
                text: view.text
                color: view.primary
                font.pixelSize: 13
                font.weight: Font.Medium
                wrapMode: Text.Wrap
            }
        }
    }

    Component {
        id: recovery
        Item {
            implicitHeight: reasonRow.height + 8 + copyButton.height

            Item {
                id: reasonRow
                width: parent.width
                height: Math.max(symbol.height, reason.implicitHeight, closeButton.height)

                Symbol {
                    id: symbol
                    name: "clipboard"
                    color: view.blue
                    size: 16
                }
                Text {
                    id: reason
                    anchors.left: symbol.right
                    anchors.leftMargin: 8
                    anchors.right: closeButton.left
                    anchors.rightMargin: 8
                    text: view.text
                    color: view.primary
                    font.pixelSize: 13
                    font.weight: Font.Medium
                    wrapMode: Text.Wrap
                }
                SymbolButton {
                    id: closeButton
                    objectName: "closeButton"
                    anchors.right: parent.right
                    symbol: "close"
                    color: view.secondary
                    symbolSize: 12
                    name: "Close"
                    onClicked: view.model.dismiss()
                }
            }
            AccentButton {
                id: copyButton
                objectName: "copyButton"
                anchors.top: reasonRow.bottom
                anchors.topMargin: 8
                title: "Copy text"
                onClicked: view.model.copy()
            }
        }
    }
}
