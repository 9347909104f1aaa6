import QtQuick
import QtQuick.Controls.Fusion

// One speech model: what it is, its download and memory size, its measured speed, and the action its
// state in the model store allows (download, cancel, select, uninstall).
Column {
    id: row

    // {value, name, detail, timing} of SetupViewModel.modelRows.
    property var model
    property QtObject store
    property QtObject viewModel

    readonly property bool downloading: store.downloading === model.value
    readonly property bool installed: store.installed.indexOf(model.value) >= 0
    readonly property bool selected: store.selected === model.value

    objectName: "model-" + model.value
    spacing: 6
    Accessible.role: Accessible.Row
    Accessible.name: model.name

    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }

    Item {
        width: row.width
        height: Math.max(texts.implicitHeight, controls.implicitHeight)

        Column {
            id: texts
            anchors.left: parent.left
            anchors.right: controls.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            SetupText {
                width: parent.width
                source: row.model.name
                font.weight: Font.Medium
            }
            SetupText {
                objectName: row.objectName + "-detail"
                width: parent.width
                source: row.model.detail
                size: SetupText.Size.Caption
                secondary: true
            }
        }
        Row {
            id: controls
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            Button {
                objectName: row.objectName + "-cancel"
                visible: row.downloading
                text: "Cancel"
                Accessible.name: "Cancel " + row.model.name + " download"
                onClicked: row.viewModel.cancelDownload()
            }
            Row {
                objectName: row.objectName + "-selected"
                visible: !row.downloading && row.installed && row.selected
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
                Accessible.role: Accessible.StaticText
                Accessible.name: "Selected"
                Symbol {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "checkmark"
                    color: system.windowText
                    size: 11
                }
                SetupText {
                    source: "Selected"
                    size: SetupText.Size.Caption
                    Accessible.ignored: true
                }
            }
            Button {
                objectName: row.objectName + "-select"
                visible: !row.downloading && row.installed && !row.selected
                text: "Select"
                Accessible.name: "Select " + row.model.name
                onClicked: row.viewModel.select(row.model.value)
            }
            Button {
                id: uninstall
                objectName: row.objectName + "-uninstall"
                visible: !row.downloading && row.installed
                text: "Uninstall"
                Accessible.name: "Uninstall " + row.model.name
                Accessible.description: uninstallTip.text
                onClicked: row.viewModel.uninstall(row.model.value)
                ToolTip {
                    id: uninstallTip
                    visible: uninstall.hovered
                    delay: 600
                    text: "Remove the model file from this computer."
                }
            }
            Button {
                objectName: row.objectName + "-download"
                visible: !row.downloading && !row.installed
                enabled: row.store.downloading === ""
                text: "Download"
                Accessible.name: "Download " + row.model.name
                onClicked: row.viewModel.install(row.model.value)
            }
        }
    }
    ProgressBar {
        objectName: row.objectName + "-progress"
        visible: row.downloading
        width: row.width
        from: 0
        to: 1
        value: row.store.progress
        Accessible.name: "Downloading " + row.model.name
        Accessible.description: Math.round(row.store.progress * 100) + "%"
    }
    SetupText {
        objectName: row.objectName + "-timing"
        visible: row.model.timing !== ""
        width: row.width
        source: row.model.timing
        size: SetupText.Size.Caption
        secondary: true
    }
    // On the row of the model that dictation uses.
    SetupText {
        objectName: row.objectName + "-device"
        visible: row.installed && row.selected && row.viewModel.recognitionDevice !== ""
        width: row.width
        source: row.viewModel.recognitionDevice
        size: SetupText.Size.Caption
        secondary: true
    }
}
