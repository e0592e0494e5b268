import QtQuick

// A filled triangle pointing right.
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
        context.moveTo(0, 0);
        context.lineTo(root.width, root.height / 2);
        context.lineTo(0, root.height);
        context.closePath();
        context.fill();
    }
}
