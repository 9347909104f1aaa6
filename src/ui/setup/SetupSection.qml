import QtQuick

// A titled group of the settings window: its title above a framed column of content.
Column {
    id: section

    property string title
    default property alias content: body.data
    readonly property real inset: 12

    spacing: 6
    Accessible.role: Accessible.Grouping
    Accessible.name: title

    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }

    Text {
        text: section.title
        color: system.windowText
        font.pixelSize: 13
        font.weight: Font.DemiBold
        Accessible.ignored: true
    }
    Rectangle {
        width: section.width
        height: body.implicitHeight + 2 * section.inset
        radius: 8
        color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.04)
        border.width: 1
        border.color: Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.12)

        Column {
            id: body
            x: section.inset
            y: section.inset
            width: parent.width - 2 * section.inset
            spacing: 8
        }
    }
}
