pragma Singleton

import QtQml

// The document runner's Rig (registered by ui_documents only) for qmllint and for Quick Test
// suites: its invokables under the real names, appending {name, args} to fakeCalls; the file
// makers answer "" and saveShot false.
QtObject {
    property var fakeCalls: []
    function fakeRecord(name, args) {
        fakeCalls = fakeCalls.concat([{ name: name, args: args }]);
    }

    function render(seconds, inputLevel) {
        fakeRecord("render", [seconds, inputLevel]);
    }
    function ticks(count) {
        fakeRecord("ticks", [count]);
    }
    function makeTone(name, seconds, amplitude): string {
        fakeRecord("makeTone", [name, seconds, amplitude]);
        return "";
    }
    function makeSpeech(name, text): string {
        fakeRecord("makeSpeech", [name, text]);
        return "";
    }
    function resetProject() {
        fakeRecord("resetProject", []);
    }
    function drag(item, phase, x, y, urls, text): bool {
        fakeRecord("drag", [item, phase, x, y, urls, text]);
        return false;
    }
    function saveShot(item, name): bool {
        fakeRecord("saveShot", [item, name]);
        return false;
    }
    function setFakeDevices(names, currentInput, currentOutput) {
        fakeRecord("setFakeDevices", [names, currentInput, currentOutput]);
    }
    function deviceCalls(): var {
        fakeRecord("deviceCalls", []);
        return [];
    }
    function clearDeviceCalls() {
        fakeRecord("clearDeviceCalls", []);
    }
    function prepareForDevice(sampleRate, bufferSize, inputChannels, outputChannels, inputLatency, outputLatency) {
        fakeRecord("prepareForDevice", [sampleRate, bufferSize, inputChannels, outputChannels, inputLatency, outputLatency]);
    }
    function openedFileUrls(): var {
        fakeRecord("openedFileUrls", []);
        return [];
    }
    function musicFolder(): string {
        fakeRecord("musicFolder", []);
        return "";
    }
    function addKnownPlugins(plugins) {
        fakeRecord("addKnownPlugins", [plugins]);
    }
    function scannerProcessCount(): int {
        fakeRecord("scannerProcessCount", []);
        return 0;
    }
    function installTestPlugin(name): bool {
        fakeRecord("installTestPlugin", [name]);
        return false;
    }
}
