import QtQuick
import QtQuick.Controls.Fusion

// The current microphone's input volume: a slider that only drafts a level, and "Save", which sets it
// and remembers it for this microphone (it is applied again before each recording).
Column {
    id: controls

    property QtObject live
    property QtObject viewModel

    readonly property string help:
        "Sets the system input volume for this microphone. Quillvoce restores it before each recording."

    spacing: 4

    SetupText {
        objectName: "volume-unavailable"
        visible: !controls.live.hasInputVolume
        width: controls.width
        source: "Input volume is unavailable for the current microphone."
        size: SetupText.Size.Caption
        secondary: true
    }
    Item {
        id: line
        visible: controls.live.hasInputVolume
        width: controls.width
        height: Math.max(slider.implicitHeight, save.implicitHeight)

        SetupText {
            id: label
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            width: implicitWidth
            wrapMode: Text.NoWrap
            source: "Microphone input volume"
            Accessible.ignored: true
        }
        Slider {
            id: slider
            objectName: "volume-slider"
            anchors.left: label.right
            anchors.leftMargin: 8
            anchors.right: percent.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            from: 0
            to: 1
            stepSize: 0.01
            value: controls.live.shownLevel
            Accessible.name: "Microphone input volume"
            Accessible.description: controls.help
            onMoved: {
                controls.live.moveSlider(value)
                value = Qt.binding(() => controls.live.shownLevel)
            }
            ToolTip.visible: hovered
            ToolTip.delay: 600
            ToolTip.text: controls.help
        }
        SetupText {
            id: percent
            objectName: "volume-percent"
            anchors.right: save.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            width: Math.max(42, implicitWidth)
            horizontalAlignment: Text.AlignRight
            wrapMode: Text.NoWrap
            source: controls.viewModel.percentage(controls.live.shownLevel)
        }
        Button {
            id: save
            objectName: "volume-save"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "Save"
            enabled: controls.live.hasUnsavedVolume
            Accessible.name: "Save input volume"
            onClicked: controls.live.saveVolume()
        }
    }
    SetupText {
        objectName: "volume-message"
        readonly property bool unsaved: controls.live.volumeMessage === "" && controls.live.hasUnsavedVolume
        visible: controls.live.volumeMessage !== "" || unsaved
        width: controls.width
        source: unsaved ? "Unsaved change. Click Save to apply it." : controls.live.volumeMessage
        size: SetupText.Size.Caption
        secondary: !unsaved
        warning: unsaved
    }
}
