import QtQuick

// A time such as "01:07 / 05:00" in size 14 semibold with digits of equal width, so that it never
// jitters while it counts. A font too wide for the space is made smaller until the text fits.
Item {
    id: time

    property string text
    property color color
    property real availableWidth: Number.POSITIVE_INFINITY

    readonly property int fullSize: 14
    readonly property int pixelSize: Math.max(9, Math.min(fullSize, Math.floor(fullSize * availableWidth / widthAt(full, full.font, text))))
    readonly property real digitWidth: widestDigit(metrics, metrics.font)

    implicitWidth: Math.ceil(widthAt(metrics, metrics.font, text))
    implicitHeight: metrics.height
    width: implicitWidth
    height: implicitHeight

    function isDigit(character) {
        return character >= "0" && character <= "9"
    }
    // The font is passed along so that a binding calling these follows its changes.
    function widestDigit(fontMetrics, font) {
        let widest = 0
        for (let digit = 0; digit <= 9; ++digit)
            widest = Math.max(widest, fontMetrics.advanceWidth(String(digit)))
        return widest
    }
    function widthAt(fontMetrics, font, text) {
        const digit = widestDigit(fontMetrics, font)
        let sum = 0
        for (const character of text)
            sum += isDigit(character) ? digit : fontMetrics.advanceWidth(character)
        return sum
    }

    FontMetrics {
        id: full
        font.pixelSize: time.fullSize
        font.weight: Font.DemiBold
    }
    FontMetrics {
        id: metrics
        font.pixelSize: time.pixelSize
        font.weight: Font.DemiBold
    }

    Accessible.role: Accessible.StaticText
    Accessible.name: text

    Row {
        Repeater {
            model: time.text.split("")
            Text {
                required property string modelData
                width: time.isDigit(modelData) ? time.digitWidth : time.widthAt(metrics, metrics.font, modelData)
                horizontalAlignment: Text.AlignHCenter
                text: modelData
                color: time.color
                font: metrics.font
                Accessible.ignored: true
            }
        }
    }
}
