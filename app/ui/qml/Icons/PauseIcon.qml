import QtQuick

// Two vertical strokes, each 3/8 of the width and inset by half its width, so the gap between
// them is a quarter of the width.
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
        const stroke = root.width * 3 / 8;
        context.fillStyle = root.fillColor;
        context.fillRect(0, 0, stroke, root.height);
        context.fillRect(root.width - stroke, 0, stroke, root.height);
    }
}
