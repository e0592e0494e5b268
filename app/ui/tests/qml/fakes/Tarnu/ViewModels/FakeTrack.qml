import QtQml

// A track row's item for Quick Test suites ({track: FakeTrack} in a fake track list): the
// track view model's properties and its strip's four slot lists as plain values, and its
// invokables appending {name, args} to fakeCalls.
QtObject {
    property int trackId: 1
    property string name: "Track"
    property bool isSelected: false
    property bool isArmedForRecording: false
    property bool isSolo: false
    property bool isMute: false
    property real inputGain: 1
    property real outputGain: 1
    property int outputChannelCount: 2
    property real outputLevelLeftPeak: 0
    property real outputLevelRightPeak: 0
    property real outputLevelLeftAvg: 0
    property real outputLevelRightAvg: 0
    property var fxSlotReadyList: [false, false, false, false]
    property var fxSlotNameList: ["", "", "", ""]
    property var fxSlotBypassList: [true, true, true, true]
    property var fxSlotEditorStateList: [false, false, false, false]

    property var fakeCalls: []
    function fakeRecord(name, args) {
        fakeCalls = fakeCalls.concat([{ name: name, args: args }]);
    }
    function fakeCallsOf(name) {
        return fakeCalls.filter(call => call.name === name).map(call => call.args);
    }

    function setInputGain(gain) {
        fakeRecord("setInputGain", [gain]);
    }
    function setOutputGain(gain) {
        fakeRecord("setOutputGain", [gain]);
    }
    function notifySlotStateChanged() {
        fakeRecord("notifySlotStateChanged", []);
        fxSlotBypassListChanged();
        fxSlotEditorStateListChanged();
    }
    function notifyAllSlotListsChanged() {
        fakeRecord("notifyAllSlotListsChanged", []);
        fxSlotReadyListChanged();
        fxSlotNameListChanged();
        fxSlotBypassListChanged();
        fxSlotEditorStateListChanged();
    }
}
