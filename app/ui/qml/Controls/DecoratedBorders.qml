import QtQuick

// A sunken frame over its parent: dark lines at the top and left, light ones at the bottom and
// right, on a transparent fill.
Item {
    anchors.fill: parent

    Rectangle {
        width: parent.width
        height: 1
        color: Qt.rgba(0, 0, 0, 0.56)
    }
    Rectangle {
        width: 1
        height: parent.height
        color: Qt.rgba(0, 0, 0, 0.56)
    }
    Rectangle {
        y: parent.height - 1
        width: parent.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.16)
    }
    Rectangle {
        x: parent.width - 1
        width: 1
        height: parent.height
        color: Qt.rgba(1, 1, 1, 0.16)
    }
}
