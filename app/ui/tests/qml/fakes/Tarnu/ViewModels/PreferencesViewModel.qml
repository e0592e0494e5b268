import QtQml

// The preferences view model for Quick Test suites: device lists and indices are plain values
// the test writes; every invokable appends {name, args} to fakeCalls and changes nothing.
QtObject {
    property var audioEngine: null
    property var inputDevices: []
    property int activeInputDeviceIndex: -1
    property var outputDevices: []
    property int activeOutputDeviceIndex: -1

    property var fakeCalls: []
    function fakeRecord(name, args) {
        fakeCalls = fakeCalls.concat([{ name: name, args: args }]);
    }
    function fakeCallsOf(name) {
        return fakeCalls.filter(call => call.name === name).map(call => call.args);
    }

    function fetchAudioDevices() {
        fakeRecord("fetchAudioDevices", []);
    }
    function selectInputDeviceAtIndex(index) {
        fakeRecord("selectInputDeviceAtIndex", [index]);
    }
    function selectOutputDeviceAtIndex(index) {
        fakeRecord("selectOutputDeviceAtIndex", [index]);
    }
    function playTestSound() {
        fakeRecord("playTestSound", []);
    }
    // Not recorded: the preferences window reads it in a binding, which a recording call would
    // make loop.
    function getSupportedPlugins(): string {
        return "VST3";
    }
}
