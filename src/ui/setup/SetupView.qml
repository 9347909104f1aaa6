import QtQuick
import QtQuick.Controls.Fusion

// The settings window's content: header, permissions, models, preferences, style, dictionary, updates
// and the test area, one under the other in a column that scrolls. Everything shown comes from the
// objects it is given; `viewModel` derives the texts and carries out the actions.
Rectangle {
    id: view

    required property QtObject prefs
    required property QtObject models
    required property QtObject coordinator
    required property QtObject updates
    required property QtObject live
    required property QtObject viewModel

    readonly property real margin: 18

    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }

    color: system.window

    ScrollView {
        id: scroller
        objectName: "scroller"
        anchors.fill: parent
        contentWidth: availableWidth
        ScrollBar.vertical: ScrollBar {
            objectName: "scroll-bar"
            parent: scroller
            x: scroller.width - width
            height: scroller.availableHeight
            policy: ScrollBar.AlwaysOn
        }
        ScrollBar.horizontal.policy: ScrollBar.AlwaysOff

        Column {
            id: content
            objectName: "content"
            x: view.margin
            y: view.margin
            width: scroller.availableWidth - 2 * view.margin
            spacing: 12

            // The column's own height leaves the bottom margin inside the scrolled area.
            Component.onCompleted: scroller.contentHeight = Qt.binding(() => implicitHeight + 2 * view.margin)

            // Header.
            Row {
                width: content.width
                spacing: 14
                Image {
                    anchors.verticalCenter: parent.verticalCenter
                    width: 56
                    height: 56
                    sourceSize: Qt.size(112, 112)
                    source: "qrc:/qt/qml/Quillvoce/Ui/icons/quillvoce.svg"
                    Accessible.ignored: true
                }
                Column {
                    anchors.verticalCenter: parent.verticalCenter
                    width: content.width - 56 - 14
                    spacing: 4
                    SetupText {
                        source: "Quillvoce"
                        font.pixelSize: 22
                        font.bold: true
                        Accessible.role: Accessible.Heading
                    }
                    SetupText {
                        objectName: "header-instruction"
                        width: parent.width
                        source: view.viewModel.instruction
                        secondary: true
                    }
                }
            }

            SetupSection {
                title: "Permissions"
                width: content.width
                PermissionRow {
                    objectName: "permission-microphone"
                    width: parent.width
                    satisfied: view.live.micStatus === 3
                    title: "Microphone"
                    detail: view.live.micStatus === 2
                            ? "Connect a microphone, or choose one as the input in Settings \u203a Sound."
                            : "Records your voice during dictation."
                    buttonTitle: view.live.micStatus === 0 ? "Allow"
                               : view.live.micStatus === 3 ? "" : "Open Settings"
                    onActivated: view.live.micStatus === 0 ? view.live.refresh() : view.viewModel.openMicrophoneSettings()
                }
                PermissionRow {
                    objectName: "permission-accessibility"
                    width: parent.width
                    satisfied: view.live.axTrusted
                    title: "Accessibility"
                    detail: view.live.axTrusted
                            ? "Enables shortcuts and pasting in other apps."
                            : "Quillvoce cannot see or paste into other apps yet. Click Open Settings to turn "
                              + "on the desktop's accessibility support, or turn on assistive technologies in "
                              + "Settings \u203a Accessibility."
                    buttonTitle: view.live.axTrusted ? "" : "Open Settings"
                    onActivated: view.viewModel.openAccessibilitySettings()
                }
            }

            SetupSection {
                objectName: "models"
                title: "On-device dictation"
                width: content.width
                Repeater {
                    model: view.viewModel.modelRows
                    Column {
                        required property var modelData
                        required property int index
                        width: parent.width
                        spacing: 8
                        Rectangle {
                            visible: index > 0
                            width: parent.width
                            height: 1
                            color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.12)
                        }
                        ModelRow {
                            width: parent.width
                            model: modelData
                            store: view.models
                            viewModel: view.viewModel
                        }
                    }
                }
                Row {
                    visible: view.models.errorMessage !== ""
                    width: parent.width
                    spacing: 6
                    Symbol {
                        name: "warning-triangle"
                        color: system.windowText
                        size: 14
                    }
                    SetupText {
                        objectName: "models-error"
                        width: parent.width - 20
                        source: view.models.errorMessage
                        size: SetupText.Size.Callout
                    }
                }
            }

            SetupSection {
                title: "Preferences"
                width: content.width
                LabelledControl {
                    width: parent.width
                    label: "Recognition language"
                    ComboBox {
                        objectName: "language"
                        width: 200
                        model: view.viewModel.languages
                        textRole: "text"
                        valueRole: "value"
                        // The options arrive after the first evaluation.
                        currentIndex: count > 0 ? indexOfValue(view.prefs.recognitionLanguage) : -1
                        Accessible.name: "Recognition language"
                        onActivated: view.prefs.recognitionLanguage = currentValue
                    }
                }
                VolumeControls {
                    width: parent.width
                    live: view.live
                    viewModel: view.viewModel
                }
                LabelledControl {
                    width: parent.width
                    label: "Dictation key"
                    ComboBox {
                        objectName: "dictation-key"
                        width: 200
                        model: view.viewModel.dictationKeys
                        textRole: "text"
                        valueRole: "value"
                        currentIndex: count > 0 ? indexOfValue(view.prefs.dictationKey) : -1
                        Accessible.name: "Dictation key"
                        onActivated: view.prefs.dictationKey = currentValue
                    }
                }
                LabelledControl {
                    width: parent.width
                    label: view.viewModel.keyName + " key"
                    SegmentedPicker {
                        objectName: "fn-mode"
                        title: view.viewModel.keyName + " key"
                        options: view.viewModel.fnModes
                        value: view.prefs.fnMode
                        onPicked: value => view.prefs.fnMode = value
                    }
                }
                SetupText {
                    objectName: "key-instruction"
                    width: parent.width
                    source: view.viewModel.keyInstruction
                    size: SetupText.Size.Caption
                    secondary: true
                }
                // Where no program may hear the keyboard of its own: the lines that give the keys to
                // Quillvoce through the desktop.
                Column {
                    objectName: "desktop-bindings-help"
                    visible: view.live.keysThroughBindings
                    width: parent.width
                    spacing: 6
                    SetupText {
                        width: parent.width
                        source: "Your desktop lets no program hear the keyboard of its own. On sway, add these lines to **~/.config/sway/config** and reload it; on KDE Plasma and GNOME, bind **quillvoce toggle** to a shortcut in the keyboard settings."
                        size: SetupText.Size.Callout
                    }
                    TextArea {
                        objectName: "desktop-bindings"
                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        wrapMode: TextEdit.NoWrap
                        font.family: "monospace"
                        text: view.viewModel.desktopBindings
                        Accessible.name: "Bindings for sway"
                        background: Rectangle {
                            color: system.base
                            border.color: system.mid
                            radius: 4
                        }
                    }
                    Row {
                        width: parent.width
                        spacing: 8
                        Button {
                            id: copyBindings
                            objectName: "copy-bindings"
                            text: "Copy Bindings"
                            onClicked: view.viewModel.copyDesktopBindings()
                        }
                        SetupText {
                            width: parent.width - copyBindings.width - parent.spacing
                            source: "Or let Quillvoce read the keyboards itself: **sudo usermod -aG input $USER**, then log in again. Every program you run could then read your typing."
                            size: SetupText.Size.Caption
                            secondary: true
                        }
                    }
                }
                LabelledControl {
                    width: parent.width
                    label: "Indicator"
                    SegmentedPicker {
                        objectName: "side"
                        title: "Indicator"
                        options: view.viewModel.sides
                        value: view.prefs.side
                        onPicked: value => view.prefs.side = value
                    }
                }
                Row {
                    visible: view.live.fnConflict
                    width: parent.width
                    spacing: 8
                    Symbol {
                        name: "warning-triangle"
                        color: system.window.hslLightness < 0.5 ? "#ffa348" : "#e66100"
                        size: 14
                    }
                    SetupText {
                        width: parent.width - 14 - keyboardSettings.width - 2 * parent.spacing
                        source: view.viewModel.fnConflictNotice
                        size: SetupText.Size.Callout
                    }
                    Button {
                        id: keyboardSettings
                        text: "Open Keyboard Settings"
                        onClicked: view.viewModel.openKeyboardSettings()
                    }
                }
            }

            SetupSection {
                title: "Style"
                width: content.width
                SegmentedPicker {
                    objectName: "style"
                    title: "Style"
                    options: view.viewModel.styles
                    value: view.prefs.style
                    onPicked: value => view.prefs.style = value
                }
                SetupText {
                    objectName: "style-summary"
                    width: parent.width
                    source: view.viewModel.styleSummary
                    size: SetupText.Size.Caption
                    secondary: true
                }
                Rectangle {
                    width: parent.width
                    height: example.implicitHeight + 16
                    radius: 6
                    color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.06)
                    SetupText {
                        id: example
                        objectName: "style-example"
                        x: 8
                        y: 8
                        width: parent.width - 16
                        source: view.viewModel.styleExample
                        size: SetupText.Size.Callout
                        font.italic: true
                    }
                }
            }

            SetupSection {
                title: "Dictionary"
                width: content.width
                DictionaryEditor {
                    width: parent.width
                    prefs: view.prefs
                    live: view.live
                    viewModel: view.viewModel
                }
            }

            SetupSection {
                title: "Recent Dictations"
                width: content.width
                RecentDictationsList {
                    width: parent.width
                    prefs: view.prefs
                    viewModel: view.viewModel
                }
            }

            SetupSection {
                title: "Updates"
                width: content.width
                Item {
                    width: parent.width
                    height: Math.max(version.implicitHeight, updateButton.implicitHeight)
                    SetupText {
                        id: version
                        objectName: "version"
                        anchors.verticalCenter: parent.verticalCenter
                        source: "Version " + view.viewModel.appVersion
                        font.weight: Font.Medium
                    }
                    Button {
                        id: updateButton
                        objectName: "update-button"
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.updates.availableVersion !== "" ? "Install " + view.updates.availableVersion
                                                                   : "Check for Updates"
                        enabled: !view.updates.busy
                        onClicked: view.updates.availableVersion !== "" ? view.viewModel.installUpdate()
                                                                        : view.viewModel.checkForUpdates()
                    }
                }
                ProgressBar {
                    objectName: "update-progress"
                    visible: view.updates.progress !== undefined
                    width: parent.width
                    from: 0
                    to: 1
                    value: view.updates.progress !== undefined ? view.updates.progress : 0
                    Accessible.name: "Downloading the update"
                }
                SetupText {
                    objectName: "update-message"
                    visible: view.updates.message !== ""
                    width: parent.width
                    source: view.updates.message
                    size: SetupText.Size.Caption
                    secondary: true
                }
                SetupText {
                    objectName: "update-notes"
                    visible: view.updates.availableNotes !== ""
                    width: parent.width
                    source: view.updates.availableNotes
                    textFormat: Text.PlainText
                    text: view.updates.availableNotes
                    size: SetupText.Size.Caption
                }
            }

            SetupSection {
                title: "Test"
                width: content.width
                Rectangle {
                    width: parent.width
                    height: 60
                    radius: 6
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.3)
                    ScrollView {
                        anchors.fill: parent
                        anchors.margins: 1
                        TextArea {
                            objectName: "test-text"
                            text: view.live.testText
                            wrapMode: TextEdit.Wrap
                            background: null
                            Accessible.name: "Test transcript"
                            onTextChanged: if (text !== view.live.testText) view.live.testText = text
                        }
                    }
                }
                Item {
                    width: parent.width
                    height: Math.max(testButton.implicitHeight, testStatus.implicitHeight)
                    Button {
                        id: testButton
                        objectName: "test-button"
                        anchors.left: parent.left
                        anchors.verticalCenter: parent.verticalCenter
                        text: view.viewModel.testButtonTitle
                        enabled: view.viewModel.testButtonEnabled
                        onClicked: view.viewModel.toggleTest()
                    }
                    SetupText {
                        id: testStatus
                        objectName: "test-status"
                        anchors.left: testButton.right
                        anchors.leftMargin: 10
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        source: view.viewModel.testStatusText
                        size: SetupText.Size.Callout
                        secondary: true
                    }
                }
            }

            Item {
                width: content.width
                height: done.implicitHeight
                Button {
                    id: done
                    objectName: "done"
                    anchors.right: parent.right
                    text: "Done"
                    highlighted: true
                    onClicked: view.viewModel.done()
                }
            }
        }
    }

    // Return is the "Done" button's wherever the control with the focus does not use it itself (text
    // fields do).
    focus: true
    Keys.onReturnPressed: view.viewModel.done()
    Keys.onEnterPressed: view.viewModel.done()
}
