import QtQuick

// One channel's level: a bar for the average and a 1-pixel mark for the peak, both in the peak's
// colour. Plain rectangles: the meters change at every poll, and moving a rectangle is the
// cheapest update.
Rectangle {
    id: root

    required property real averageLevel
    required property real peakLevel
    property int orientation: Qt.Horizontal
    readonly property bool horizontal: orientation === Qt.Horizontal
    readonly property color levelColor: peakLevel >= 0.95 ? "#ff6e6e" : peakLevel >= 0.85 ? "#ffdd5c" : "#54cd7a"

    color: "black"

    Rectangle {
        objectName: "averageBar"
        x: 0
        y: root.horizontal ? 0 : root.height - height
        width: root.horizontal ? root.averageLevel * root.width : root.width
        height: root.horizontal ? root.height : root.averageLevel * root.height
        color: root.levelColor
    }
    Rectangle {
        objectName: "peakMark"
        x: root.horizontal ? root.peakLevel * (root.width - 1) : 0
        y: root.horizontal ? 0 : (1 - root.peakLevel) * (root.height - 1)
        width: root.horizontal ? 1 : root.width
        height: root.horizontal ? root.height : 1
        color: root.levelColor
    }
}
