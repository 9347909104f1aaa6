import QtQuick
import QtQuick.Controls.Fusion

// The personal dictionary: its entries in stored order, each with a delete button, and a line to add
// new ones (several at once, separated by commas, semicolons or new lines).
Column {
    id: editor

    property QtObject prefs
    property QtObject live
    property QtObject viewModel

    spacing: 8

    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }

    Item {
        width: editor.width
        height: Math.max(intro.implicitHeight, addNew.visible ? addNew.implicitHeight : 0)
        SetupText {
            id: intro
            anchors.left: parent.left
            anchors.right: addNew.left
            anchors.rightMargin: 8
            anchors.verticalCenter: parent.verticalCenter
            source: "Names and terms that Quillvoce should spell your way."
            size: SetupText.Size.Caption
            secondary: true
        }
        Button {
            id: addNew
            objectName: "dictionary-add-new"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            visible: !editor.live.addingWord
            enabled: editor.viewModel.canAddWord
            text: "Add New Word"
            onClicked: {
                editor.live.addingWord = true
                field.forceActiveFocus()
            }
        }
    }
    Row {
        visible: editor.live.addingWord
        width: editor.width
        spacing: 8
        TextField {
            id: field
            objectName: "dictionary-field"
            width: parent.width - add.width - cancel.width - 2 * parent.spacing
            placeholderText: "New word"
            text: editor.live.newWord
            Accessible.name: "New word"
            onTextEdited: editor.live.newWord = text
            // Taken here, so that Return never reaches the window's "Done".
            Keys.onReturnPressed: editor.viewModel.addWords()
            Keys.onEnterPressed: editor.viewModel.addWords()
        }
        Button {
            id: add
            objectName: "dictionary-add"
            text: "Add"
            enabled: editor.viewModel.parses(editor.live.newWord)
            onClicked: editor.viewModel.addWords()
        }
        Button {
            id: cancel
            objectName: "dictionary-cancel"
            text: "Cancel"
            Accessible.name: "Cancel new word"
            onClicked: editor.viewModel.cancelAdding()
        }
    }
    SetupText {
        objectName: "dictionary-empty"
        visible: editor.prefs.dictionary.length === 0
        source: "No words yet."
        size: SetupText.Size.Callout
        secondary: true
    }
    Repeater {
        objectName: "dictionary-entries"
        model: editor.prefs.dictionary
        Column {
            required property string modelData
            required property int index
            width: editor.width
            spacing: 4
            Rectangle {
                width: parent.width
                height: 1
                color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.12)
            }
            Item {
                width: parent.width
                height: Math.max(word.implicitHeight, trash.height)
                SetupText {
                    id: word
                    anchors.left: parent.left
                    anchors.right: trash.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    source: modelData
                    textFormat: Text.PlainText
                    text: modelData
                }
                SymbolButton {
                    id: trash
                    objectName: "dictionary-delete-" + index
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    symbol: "trash"
                    color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.7)
                    symbolSize: 14
                    name: "Delete " + modelData
                    help: "Delete"
                    onClicked: editor.viewModel.deleteWord(modelData)
                }
            }
        }
    }
    SetupText {
        objectName: "dictionary-note"
        visible: editor.viewModel.dictionaryNote !== ""
        width: editor.width
        source: editor.viewModel.dictionaryNote
        size: SetupText.Size.Caption
        warning: true
    }
}
