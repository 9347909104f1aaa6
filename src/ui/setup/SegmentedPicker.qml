import QtQuick
import QtQuick.Controls.Fusion

// A row of exclusive choices, the chosen one pressed. `options` holds {value, text}; choosing one sets
// `value` through `picked`.
Row {
    id: picker

    property string title
    property var options: []
    property string value

    signal picked(string value)

    spacing: 0
    Accessible.role: Accessible.PageTabList
    Accessible.name: title

    Repeater {
        model: picker.options
        Button {
            required property var modelData
            required property int index
            objectName: picker.objectName + "-" + modelData.value
            text: modelData.text
            checkable: true
            checked: picker.value === modelData.value
            onClicked: {
                checked = Qt.binding(() => picker.value === modelData.value)
                picker.picked(modelData.value)
            }
            Accessible.name: modelData.text
        }
    }
}
