import QtQuick

// The waveform view for Quick Test suites: a plain Item with the real properties (required as
// the real ones are) that paints nothing; update() counts its calls in fakeUpdateCount.
Item {
    required property var audioEngine
    required property string sourceAudioId
    required property real sourceRegionStart
    required property real sourceRegionEnd
    required property real pixelsPerSecond
    required property real fullSourceRegionStart
    required property real fullSourceRegionEnd
    required property real sourceFadeInDuration
    required property real sourceFadeOutDuration
    property color waveformColor: "#ffffff"

    property int fakeUpdateCount: 0
    function update() {
        fakeUpdateCount += 1;
    }
}
