import QtQuick
import QtTest
import Tarnu.ViewModels
import Tarnu.Testing

// The preferences window over the real project and the fake device control with two named
// devices ("Built-in Audio Analog Stereo" current in both directions, "USB Microphone"), the
// engine prepared at 44100 Hz and 256 frames with one input and two outputs, input latency 256
// and output latency 512.
TestCase {
    id: testCase

    property var window: null
    readonly property string builtIn: "Built-in Audio Analog Stereo"
    readonly property string usb: "USB Microphone"

    function child(name: string): var {
        const found = findChild(testCase.window.contentItem, name);
        verify(found !== null, "no " + name + " in the window");
        return found;
    }
    function box(menuName: string): var {
        return findChild(child(menuName), "comboBox");
    }
    function callsNamed(name: string): var {
        return Rig.deviceCalls().filter(call => call.startsWith(name));
    }
    // The window announces a change of its visibility from the event loop, not from show() and
    // hide() themselves: each waits for the announcement, as the fetch follows it.
    function show() {
        const before = visibility.count;
        testCase.window.show();
        tryVerify(() => visibility.count > before && child("outputDeviceMenu").width > 0);
    }
    function hide() {
        if (!testCase.window.visible)
            return;
        const before = visibility.count;
        testCase.window.hide();
        tryVerify(() => visibility.count > before);
    }
    // Opens the drop-down's list and clicks its entry at `index`, as a user chooses a device.
    function choose(menuName: string, index: int) {
        const combo = box(menuName);
        mouseClick(combo);
        tryVerify(() => combo.popup.opened);
        const list = combo.popup.contentItem;
        tryVerify(() => list.itemAtIndex(index) !== null && list.itemAtIndex(index).height > 0);
        mouseClick(list.itemAtIndex(index));
        tryVerify(() => !combo.popup.visible);
    }

    name: "PreferencesWindow"
    when: windowShown

    SignalSpy {
        id: visibility

        target: testCase.window
        signalName: "visibleChanged"
    }

    function initTestCase() {
        Rig.setFakeDevices([testCase.builtIn, testCase.usb], testCase.builtIn, testCase.builtIn);
        Rig.prepareForDevice(44100, 256, 1, 2, 256, 512);
        const component = Qt.createComponent("qrc:/PreferencesWindow.qml");
        verify(component.status === Component.Ready, component.errorString());
        testCase.window = component.createObject(null);
        verify(testCase.window !== null);
        // The project reads the device's numbers on its next tick.
        tryCompare(Project, "masterOutputChannelCount", 2);
    }
    function cleanupTestCase() {
        testCase.window.destroy();
    }
    function cleanup() {
        hide();
    }

    function test_a_window() {
        compare(testCase.window.width, 480);
        compare(testCase.window.height, 500);
        compare(testCase.window.minimumWidth, 480);
        compare(testCase.window.maximumWidth, 480);
        compare(testCase.window.minimumHeight, 500);
        compare(testCase.window.maximumHeight, 500);
        compare(testCase.window.title, "Preferences");
        verify(!testCase.window.visible, "hidden at creation");
        compare(callsNamed("GetInputDeviceNames").length, 0, "nothing fetched before it is shown");
    }

    function test_b_fetchEachTimeShown() {
        Rig.clearDeviceCalls();
        show();
        compare(callsNamed("GetInputDeviceNames").length, 1);
        compare(callsNamed("GetOutputDeviceNames").length, 1);
        hide();
        show();
        compare(callsNamed("GetInputDeviceNames").length, 2);
        compare(callsNamed("GetOutputDeviceNames").length, 2);
    }

    function test_c_deviceLists() {
        show();
        for (const name of ["outputDeviceMenu", "inputDeviceMenu"]) {
            const combo = box(name);
            compare(combo.count, 2, name);
            compare(combo.textAt(0), testCase.builtIn, name);
            compare(combo.textAt(1), testCase.usb, name);
            compare(combo.currentIndex, 0, name);
            compare(combo.displayText, testCase.builtIn, name);
        }
    }

    function test_d_chooseInput() {
        show();
        Rig.clearDeviceCalls();
        choose("inputDeviceMenu", 1);
        compare(callsNamed("SetAudioDevices"), ["SetAudioDevices(" + testCase.usb + ", " + testCase.builtIn + ")"]);
        compare(box("inputDeviceMenu").displayText, testCase.usb);
        // Shown again, the lists find the chosen device running.
        hide();
        show();
        compare(box("inputDeviceMenu").currentIndex, 1);
        choose("inputDeviceMenu", 0);
        compare(callsNamed("SetAudioDevices").pop(), "SetAudioDevices(" + testCase.builtIn + ", " + testCase.builtIn + ")");
    }

    function test_e_readOut_data() {
        return [
            {
                tag: "output channels",
                name: "outputChannelsValue",
                text: "2 (with latency 11.6 ms)"
            },
            {
                tag: "input channels",
                name: "inputChannelsValue",
                text: "1 (with latency 5.8 ms)"
            },
            {
                tag: "sample rate",
                name: "sampleRateValue",
                text: "44100"
            },
            {
                tag: "buffer size",
                name: "bufferSizeValue",
                text: "256 (5.8 ms)"
            },
            {
                tag: "recording format",
                name: "recordingFormatValue",
                text: "WAV, 44.1 kHz, 16 bits per sample"
            },
            {
                tag: "supported formats",
                name: "supportedFormatsValue",
                text: "VST3"
            },
            {
                tag: "scan button",
                name: "scanButtonLabel",
                text: "Scan Plugins"
            },
        ];
    }
    function test_e_readOut(data) {
        show();
        compare(child(data.name).text, data.text);
    }

    function test_f_latencyText() {
        compare(testCase.window.latencyText(256, 0), "0.0 ms");
        compare(testCase.window.latencyText(512, 44100), "11.6 ms");
        compare(testCase.window.latencyText(0, 48000), "0.0 ms");
    }

    function test_g_recordingsDirectory() {
        show();
        const folder = child("recordingDirectoryValue").text;
        compare(folder, Rig.musicFolder() + "/Corvane/Recordings/");
        compare(Project.getRecordingDirectory(), folder);
        const before = Rig.openedFileUrls().length;
        mouseClick(child("openButton"));
        compare(Rig.openedFileUrls().slice(before), ["file://" + folder]);
    }

    function test_h_whileRecording() {
        show();
        // A new project's first track is armed: a real recording into it.
        Project.startRecording();
        Rig.render(0.2, 0.25);
        verify(Project.isRecording);
        // The bindings follow the project's announcement, which its poll makes.
        tryVerify(() => !child("outputDeviceMenu").enabled);
        verify(!child("inputDeviceMenu").enabled);
        Rig.clearDeviceCalls();
        mouseClick(child("testButton"));
        compare(Rig.deviceCalls(), ["PlayTestSound"]);
        Project.stopRecording();
        tryVerify(() => child("outputDeviceMenu").enabled);
        verify(child("inputDeviceMenu").enabled);
    }
}
