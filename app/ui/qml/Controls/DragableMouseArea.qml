import QtQuick

// A mouse area that reports a drag once it has gone 3 pixels (in screen coordinates, so an item
// that moves with the drag does not fool it) and then at every move, with the offset in local
// x. A press with Shift, Ctrl or Alt is left to the items below.
MouseArea {
    id: root

    property point startPoint
    property point localStartPoint
    property point globalStartPoint
    property bool thresholdFlag: false

    signal offsetChanged(int pixels, point currentPoint, bool isReleased)

    function follow(mouse: var, isReleased: bool) {
        const global = root.mapToGlobal(mouse.x, mouse.y);
        const dx = global.x - root.globalStartPoint.x;
        const dy = global.y - root.globalStartPoint.y;
        if (!root.thresholdFlag && (Math.abs(dx) >= 3 || Math.abs(dy) >= 3))
            root.thresholdFlag = true;
        if (root.thresholdFlag && (dx !== 0 || dy !== 0))
            root.offsetChanged(mouse.x - root.localStartPoint.x, Qt.point(mouse.x, mouse.y), isReleased);
    }

    onPressed: function (mouse) {
        if (mouse.modifiers & (Qt.ShiftModifier | Qt.ControlModifier | Qt.AltModifier)) {
            mouse.accepted = false;
            return;
        }
        root.thresholdFlag = false;
        root.startPoint = Qt.point(mouse.x, mouse.y);
        root.localStartPoint = Qt.point(mouse.x, mouse.y);
        root.globalStartPoint = root.mapToGlobal(mouse.x, mouse.y);
    }
    onPositionChanged: function (mouse) {
        if (root.pressed)
            root.follow(mouse, false);
    }
    onReleased: function (mouse) {
        if (mouse.button === Qt.LeftButton)
            root.follow(mouse, true);
    }
}
