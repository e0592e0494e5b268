import QtQml.Models

// The effects window's plugin list for Quick Test suites: rows of {id, name, version,
// manufacturer, category, format} that the test appends; updateFilterTerms appends
// {name, args} to fakeCalls and filters nothing.
ListModel {
    property var project: null
    property bool isEmpty: count === 0

    property var fakeCalls: []
    function fakeRecord(name, args) {
        fakeCalls = fakeCalls.concat([{ name: name, args: args }]);
    }
    function fakeCallsOf(name) {
        return fakeCalls.filter(call => call.name === name).map(call => call.args);
    }

    function updateFilterTerms(filter_terms) {
        fakeRecord("updateFilterTerms", [filter_terms]);
    }
}
