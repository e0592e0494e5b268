import QtQuick

// A 1-pixel black line along the parent's edge named by attachedPosition.
Rectangle {
    id: root

    enum AttachedPosition {
        TOP,
        LEFT,
        BOTTOM,
        RIGHT
    }

    required property int attachedPosition
    readonly property bool horizontal: attachedPosition === Separator.TOP || attachedPosition === Separator.BOTTOM
    readonly property real parentWidth: root.parent ? root.parent.width : 0
    readonly property real parentHeight: root.parent ? root.parent.height : 0

    x: attachedPosition === Separator.RIGHT ? parentWidth - 1 : 0
    y: attachedPosition === Separator.BOTTOM ? parentHeight - 1 : 0
    width: horizontal ? parentWidth : 1
    height: horizontal ? 1 : parentHeight
    color: "black"
}
