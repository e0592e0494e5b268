import QtQml

// A clip row's item for Quick Test suites ({clip: FakeClip} in a fake clip list): the clip
// view model's properties as plain values, and its invokables appending {name, args} to
// fakeCalls.
QtObject {
    property int clipId: 1
    property string sourceAudioId: "/tmp/source.wav"
    property real sourceAudioDuration: 10
    property real sourceRegionStart: 0
    property real sourceRegionEnd: 10
    property real trackRegionStart: 0
    property real trackRegionEnd: 10
    property real fadeInDuration: 0.003
    property real fadeOutDuration: 0.003
    property bool isSelected: false
    property bool isRecording: false

    property var fakeCalls: []
    function fakeRecord(name, args) {
        fakeCalls = fakeCalls.concat([{ name: name, args: args }]);
    }
    function fakeCallsOf(name) {
        return fakeCalls.filter(call => call.name === name).map(call => call.args);
    }

    function update() {
        fakeRecord("update", []);
    }
    function adjustFadeIn(duration) {
        fakeRecord("adjustFadeIn", [duration]);
    }
    function resetFadeIn() {
        fakeRecord("resetFadeIn", []);
    }
    function adjustFadeOut(duration) {
        fakeRecord("adjustFadeOut", [duration]);
    }
    function resetFadeOut() {
        fakeRecord("resetFadeOut", []);
    }
}
