import QtQuick
import QtQuick.Controls.Fusion

// The kept dictations, newest first, each with a button that copies it; whether they are kept, and a
// button that deletes them.
Column {
    id: list

    property QtObject prefs
    property QtObject viewModel

    spacing: 8

    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }

    Item {
        width: list.width
        height: Math.max(keep.implicitHeight, clear.implicitHeight)
        CheckBox {
            id: keep
            objectName: "keep-recent"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            text: "Keep recent dictations"
            checked: list.prefs.keepRecentDictations
            onToggled: list.prefs.keepRecentDictations = checked
        }
        Button {
            id: clear
            objectName: "recent-clear"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: "Clear"
            Accessible.name: "Clear recent dictations"
            enabled: list.viewModel.recentDictations.length > 0
            onClicked: list.viewModel.clearRecentDictations()
        }
    }
    SetupText {
        width: list.width
        source: "The last 50 dictations of the past 30 days stay on this computer, so that a paste that went wrong loses nothing. What you say into a password field is never kept."
        size: SetupText.Size.Caption
        secondary: true
    }
    SetupText {
        objectName: "recent-empty"
        visible: list.viewModel.recentDictations.length === 0
        source: list.prefs.keepRecentDictations ? "No dictations yet." : "Recent dictations are not kept."
        size: SetupText.Size.Callout
        secondary: true
    }
    Repeater {
        objectName: "recent-entries"
        model: list.viewModel.recentDictations
        Column {
            required property var modelData
            required property int index
            width: list.width
            spacing: 4
            Rectangle {
                width: parent.width
                height: 1
                color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.12)
            }
            Item {
                width: parent.width
                height: Math.max(words.implicitHeight + detail.implicitHeight + 2, copy.height)
                SetupText {
                    id: words
                    anchors.left: parent.left
                    anchors.right: copy.left
                    anchors.rightMargin: 8
                    anchors.top: parent.top
                    source: modelData.text
                    textFormat: Text.PlainText
                    text: modelData.text
                    maximumLineCount: 2
                    elide: Text.ElideRight
                }
                SetupText {
                    id: detail
                    anchors.left: parent.left
                    anchors.top: words.bottom
                    anchors.topMargin: 2
                    source: modelData.detail
                    textFormat: Text.PlainText
                    text: modelData.detail
                    size: SetupText.Size.Caption
                    secondary: true
                }
                SymbolButton {
                    id: copy
                    objectName: "recent-copy-" + index
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "clipboard"
                    color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.7)
                    symbolSize: 14
                    name: "Copy " + modelData.text
                    help: "Copy"
                    onClicked: list.viewModel.copyText(modelData.text)
                }
            }
        }
    }
}
