import QtQml.Models

// The track list for Quick Test suites: rows of {track: FakeTrack} that the test appends;
// every invokable and public slot appends {name, args} to fakeCalls and changes nothing.
ListModel {
    required property var project
    property int numberOfTracks: count

    signal trackAdded(int trackId, int index)

    property var fakeCalls: []
    function fakeRecord(name, args) {
        fakeCalls = fakeCalls.concat([{ name: name, args: args }]);
    }
    function fakeCallsOf(name) {
        return fakeCalls.filter(call => call.name === name).map(call => call.args);
    }

    function getTrackCountMax(): int {
        fakeRecord("getTrackCountMax", []);
        return 16;
    }
    function getPluginSlotMaxPerTrack(): int {
        fakeRecord("getPluginSlotMaxPerTrack", []);
        return 4;
    }
    function addTrack(at_index) {
        fakeRecord("addTrack", [at_index]);
    }
    function swapTracks(index_a, index_b) {
        fakeRecord("swapTracks", [index_a, index_b]);
    }
    function selectTrack(track_id) {
        fakeRecord("selectTrack", [track_id]);
    }
    function deleteTrack(at_index) {
        fakeRecord("deleteTrack", [at_index]);
    }
    function changeTrackName(track_id, name) {
        fakeRecord("changeTrackName", [track_id, name]);
    }
    function armTrackForRecording(track_id) {
        fakeRecord("armTrackForRecording", [track_id]);
    }
    function toggleMuteForTrack(track_id) {
        fakeRecord("toggleMuteForTrack", [track_id]);
    }
    function toggleSoloForTrack(track_id) {
        fakeRecord("toggleSoloForTrack", [track_id]);
    }
    function selectClips(from_index, to_index, from_sec, to_sec, selection_style) {
        fakeRecord("selectClips", [from_index, to_index, from_sec, to_sec, selection_style]);
    }
    function cutClipsInRegion(from_index, to_index, from_sec, to_sec) {
        fakeRecord("cutClipsInRegion", [from_index, to_index, from_sec, to_sec]);
    }
    function copyClipsInRegion(from_index, to_index, from_sec, to_sec) {
        fakeRecord("copyClipsInRegion", [from_index, to_index, from_sec, to_sec]);
    }
    function deleteClipsInRegion(from_index, to_index, from_sec, to_sec) {
        fakeRecord("deleteClipsInRegion", [from_index, to_index, from_sec, to_sec]);
    }
    function beginTracksReset() {
        fakeRecord("beginTracksReset", []);
    }
    function endTracksReset() {
        fakeRecord("endTracksReset", []);
    }
    function syncTracksToEngine() {
        fakeRecord("syncTracksToEngine", []);
    }
}
