import QtQml.Models

// The chapter list for Quick Test suites: rows of {chapter: FakeChapter} that the test appends;
// every invokable and public slot appends {name, args} to fakeCalls and changes nothing.
ListModel {
    required property var project
    property int numberOfChapters: count

    property var fakeCalls: []
    function fakeRecord(name, args) {
        fakeCalls = fakeCalls.concat([{ name: name, args: args }]);
    }
    function fakeCallsOf(name) {
        return fakeCalls.filter(call => call.name === name).map(call => call.args);
    }

    function addChapterAt(position) {
        fakeRecord("addChapterAt", [position]);
    }
    function deleteChapter(chapter_id) {
        fakeRecord("deleteChapter", [chapter_id]);
    }
    function shiftChapter(chapter_id, position) {
        fakeRecord("shiftChapter", [chapter_id, position]);
    }
    function selectChapter(chapter_id) {
        fakeRecord("selectChapter", [chapter_id]);
    }
    function deselectChapter() {
        fakeRecord("deselectChapter", []);
    }
    function beginChaptersReset() {
        fakeRecord("beginChaptersReset", []);
    }
    function endChaptersReset() {
        fakeRecord("endChaptersReset", []);
    }
}
