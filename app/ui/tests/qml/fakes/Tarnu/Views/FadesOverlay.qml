import QtQuick

// The fades overlay for Quick Test suites: a plain Item with the real properties (required as
// the real ones are) that paints nothing; update() counts its calls in fakeUpdateCount.
Item {
    required property real pixelsPerSecond
    required property real sourceRegionStart
    required property real sourceRegionEnd
    required property real fullSourceRegionStart
    required property real fullSourceRegionEnd
    required property real sourceFadeInDuration
    required property real sourceFadeOutDuration

    property int fakeUpdateCount: 0
    function update() {
        fakeUpdateCount += 1;
    }
}
