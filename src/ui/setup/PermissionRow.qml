import QtQuick
import QtQuick.Controls.Fusion

// One permission: whether it is given, what it is for or how to give it, and the button that helps.
Item {
    id: row

    property bool satisfied
    property string title
    property string detail
    // Empty for none.
    property string buttonTitle

    signal activated

    SystemPalette {
        id: system
        colorGroup: SystemPalette.Active
    }

    implicitHeight: Math.max(texts.implicitHeight, button.visible ? button.implicitHeight : 0, 20)
    Accessible.role: Accessible.Row
    Accessible.name: title

    Symbol {
        id: mark
        anchors.verticalCenter: parent.verticalCenter
        name: row.satisfied ? "checkmark-circle" : "circle"
        color: row.satisfied ? (system.window.hslLightness < 0.5 ? "#33d17a" : "#26a269")
                             : Qt.rgba(system.windowText.r, system.windowText.g, system.windowText.b, 0.5)
        size: 20
    }
    Column {
        id: texts
        anchors.left: mark.right
        anchors.leftMargin: 10
        anchors.right: button.visible ? button.left : parent.right
        anchors.rightMargin: button.visible ? 10 : 0
        anchors.verticalCenter: parent.verticalCenter
        spacing: 2
        SetupText {
            width: parent.width
            source: row.title
            font.weight: Font.Medium
        }
        SetupText {
            objectName: row.objectName + "-detail"
            width: parent.width
            source: row.detail
            size: SetupText.Size.Caption
            secondary: true
        }
    }
    Button {
        id: button
        objectName: row.objectName + "-button"
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        visible: row.buttonTitle !== ""
        text: row.buttonTitle
        Accessible.name: row.buttonTitle + " for " + row.title
        onClicked: row.activated()
    }
}
