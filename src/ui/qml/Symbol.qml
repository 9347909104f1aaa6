import QtQuick

// One of the bundled one-colour symbols (icons/), painted in the colour of its role.
Image {
    property string name
    property color color
    property real size: 16

    width: size
    height: size
    sourceSize: Qt.size(Math.ceil(size * Screen.devicePixelRatio), Math.ceil(size * Screen.devicePixelRatio))
    source: name ? "image://symbol/" + name + "/" + color.toString().slice(1) : ""
    smooth: true
    Accessible.ignored: true
}
