import QtQuick

// A 2-pixel vertical groove: a dark line on the left, a lighter one on the right.
Item {
    implicitWidth: 2
    width: 2

    Rectangle {
        x: 0
        width: 1
        height: parent.height
        color: Qt.rgba(0, 0, 0, 0.56)
    }
    Rectangle {
        x: 1
        width: 1
        height: parent.height
        color: "#33303f"
    }
}
