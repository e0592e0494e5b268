import QtQml

// A chapter row's item for Quick Test suites ({chapter: FakeChapter} in a fake chapter list):
// the chapter view model's properties as plain values, and changeTitle appending
// {name, args} to fakeCalls (the title stays; the test decides what a store does).
QtObject {
    property int chapterId: 1
    property string title: "Untitled Chapter"
    property real startAt: 0
    property bool isSelected: false

    property var fakeCalls: []
    function fakeRecord(name, args) {
        fakeCalls = fakeCalls.concat([{ name: name, args: args }]);
    }
    function fakeCallsOf(name) {
        return fakeCalls.filter(call => call.name === name).map(call => call.args);
    }

    function changeTitle(title) {
        fakeRecord("changeTitle", [title]);
    }
}
