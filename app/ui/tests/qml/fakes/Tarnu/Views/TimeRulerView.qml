import QtQuick

// The time ruler for Quick Test suites: a plain Item with the real properties (required as the
// real ones are) that paints nothing; update() counts its calls in fakeUpdateCount.
Item {
    required property real offsetX
    required property real visibleStart
    required property real visibleEnd
    required property real pixelsPerSecond
    property font textFont
    property color baseColor: "#000000"
    property color textColor: "#ffffff"

    property int fakeUpdateCount: 0
    function update() {
        fakeUpdateCount += 1;
    }
}
