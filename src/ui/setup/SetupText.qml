import QtQuick

// A line of the settings window's text in one of its sizes and roles, wrapped to the width it is given.
// Double asterisks in the text mark bold words.
Text {
    enum Size { Body, Callout, Caption }

    property int size: SetupText.Size.Body
    property bool secondary: false
    // Orange, for what needs the user's attention.
    property bool warning: false

    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }

    color: warning ? (system.window.hslLightness < 0.5 ? "#ffa348" : "#e66100") : secondary ? Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.62)
                     : system.windowText
    font.pixelSize: size === SetupText.Size.Body ? 13 : size === SetupText.Size.Callout ? 12 : 11
    // The words between double asterisks in bold; nothing else of the text is markup.
    property string source
    text: source.indexOf("**") < 0 ? source
        : source.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
                .replace(/\*\*(.+?)\*\*/g, "<b>$1</b>")
    textFormat: source.indexOf("**") < 0 ? Text.PlainText : Text.StyledText
    wrapMode: Text.Wrap
    Accessible.role: Accessible.StaticText
    Accessible.name: source.replace(/\*\*/g, "")
}
