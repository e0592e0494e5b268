import QtQuick

// A 1-pixel cross through the centre, full width and full height.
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
        context.fillRect(0, Math.floor(root.height / 2), root.width, 1);
        context.fillRect(Math.floor(root.width / 2), 0, 1, root.height);
    }
}
