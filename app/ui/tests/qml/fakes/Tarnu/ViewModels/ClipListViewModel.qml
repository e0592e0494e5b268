import QtQml.Models

// One track's clip list for Quick Test suites: rows of {clip: FakeClip} that the test appends;
// every invokable and public slot appends {name, args} to fakeCalls and changes nothing.
ListModel {
    required property var project
    required property int trackId
    property int numberOfClips: count

    property var fakeCalls: []
    function fakeRecord(name, args) {
        fakeCalls = fakeCalls.concat([{ name: name, args: args }]);
    }
    function fakeCallsOf(name) {
        return fakeCalls.filter(call => call.name === name).map(call => call.args);
    }

    function selectClip(clip_id) {
        fakeRecord("selectClip", [clip_id]);
    }
    function adjustClipRegion(clip_id, start, end) {
        fakeRecord("adjustClipRegion", [clip_id, start, end]);
    }
    function cutClipByRegion(clip_id, start, end) {
        fakeRecord("cutClipByRegion", [clip_id, start, end]);
    }
    function shiftSelectedClips(offset_in_index, offset_in_sec) {
        fakeRecord("shiftSelectedClips", [offset_in_index, offset_in_sec]);
    }
    function deleteClip(clip_id) {
        fakeRecord("deleteClip", [clip_id]);
    }
    function removeGap(postion_in_sec) {
        fakeRecord("removeGap", [postion_in_sec]);
    }
    function beginClipsReset() {
        fakeRecord("beginClipsReset", []);
    }
    function endClipsReset() {
        fakeRecord("endClipsReset", []);
    }
    function willReloadClips(track_ids) {
        fakeRecord("willReloadClips", [track_ids]);
    }
    function didReloadClips(track_ids) {
        fakeRecord("didReloadClips", [track_ids]);
    }
    function updateAllClips(clip_ids) {
        fakeRecord("updateAllClips", [clip_ids]);
    }
}
