import QtQuick

// A filled circle centred in the item, its radius half the smaller side.
Canvas {
    id: root

    property color fillColor: "white"

    onFillColorChanged: requestPaint()
    // A size that settles after the first paint (or a first paint at size 0) needs a new picture.
    onWidthChanged: requestPaint()
    onHeightChanged: requestPaint()
    onPaint: {
        const context = getContext("2d");
        context.reset();
        context.fillStyle = root.fillColor;
        context.beginPath();
        context.arc(root.width / 2, root.height / 2, Math.min(root.width, root.height) / 2, 0, 2 * Math.PI);
        context.closePath();
        context.fill();
    }
}
