import QtQml.Models

// The recent files for Quick Test suites: rows of {recent_file: "<path>"} that the test
// appends; every invokable and public slot appends {name, args} to fakeCalls and changes
// nothing; getFirstEntry answers the first row's path.
ListModel {
    required property var project

    property var fakeCalls: []
    function fakeRecord(name, args) {
        fakeCalls = fakeCalls.concat([{ name: name, args: args }]);
    }
    function fakeCallsOf(name) {
        return fakeCalls.filter(call => call.name === name).map(call => call.args);
    }

    function clearAllEntries() {
        fakeRecord("clearAllEntries", []);
    }
    function getFirstEntry(): string {
        fakeRecord("getFirstEntry", []);
        return count > 0 ? get(0).recent_file : "";
    }
    function insertOrUpdate(profile_file_path) {
        fakeRecord("insertOrUpdate", [profile_file_path]);
    }
    function deleteEntry(profile_file_path) {
        fakeRecord("deleteEntry", [profile_file_path]);
    }
}
