import QtQuick
import QtTest
import Tarnu.ViewModels
import "../../../qml/Header"

// The header's transport table over every state of the fake project, its buttons' looks per
// state, and the master meter's wiring.
Item {
    id: scene

    width: 1000
    height: 64

    HeaderArea {
        id: header

        width: parent.width
        height: 64
    }

    TestCase {
        name: "HeaderArea"
        when: windowShown

        function child(name: string): var {
            const found = findChild(header, name);
            verify(found !== null, "no " + name);
            return found;
        }
        function callNames(): var {
            return Project.fakeCalls.map(call => call.name);
        }

        function init() {
            Project.isPlaying = false;
            Project.isRecording = false;
            Project.fakeCalls = [];
        }

        function test_transport_data() {
            return [
                { tag: "stopped: play", playing: false, recording: false, toggle: "togglePlayback", calls: ["startPlayback"] },
                { tag: "stopped: record", playing: false, recording: false, toggle: "toggleRecording", calls: ["startRecording", "startPlayback"] },
                { tag: "playing: play", playing: true, recording: false, toggle: "togglePlayback", calls: ["stopPlayback"] },
                { tag: "playing: record", playing: true, recording: false, toggle: "toggleRecording", calls: ["startRecording"] },
                { tag: "playing and recording: play", playing: true, recording: true, toggle: "togglePlayback", calls: ["stopPlayback", "stopRecording"] },
                { tag: "playing and recording: record", playing: true, recording: true, toggle: "toggleRecording", calls: ["stopRecording"] },
                { tag: "recording while stopped: play", playing: false, recording: true, toggle: "togglePlayback", calls: [] },
                { tag: "recording while stopped: record", playing: false, recording: true, toggle: "toggleRecording", calls: ["stopRecording"] }
            ];
        }
        // (The error line of the last row is a console error, which a Quick Test cannot expect:
        // the main window's Qt Test program checks it.)
        function test_transport(data) {
            Project.isPlaying = data.playing;
            Project.isRecording = data.recording;
            header[data.toggle]();
            compare(callNames(), data.calls);
        }

        // Pressing a button toggles; its colour, icon and tool tip follow the state.
        function test_buttons_data() {
            return [
                { tag: "stopped", playing: false, recording: false, playColor: "#33303f", recordColor: "#33303f", playTip: "Play", recordTip: "Record", iconColor: "#ff6e6e" },
                { tag: "playing and recording", playing: true, recording: true, playColor: "#329a53", recordColor: "#ff6e6e", playTip: "Pause", recordTip: "Stop Recording", iconColor: "#ffffff" }
            ];
        }
        function test_buttons(data) {
            Project.isPlaying = data.playing;
            Project.isRecording = data.recording;
            const play = child("playButton");
            const record = child("recordButton");
            compare(String(play.backgroundColor), data.playColor);
            compare(String(record.backgroundColor), data.recordColor);
            compare(play.toolTipText, data.playTip);
            compare(record.toolTipText, data.recordTip);
            compare(play.toolTipShortcutKey, "Space");
            compare(record.toolTipShortcutKey, "Ctrl+R");
            compare(child("playIcon").visible, !data.playing);
            compare(child("pauseIcon").visible, data.playing);
            compare(child("playIcon").opacity, 0.8);
            compare(String(child("recordIcon").fillColor), data.iconColor);
            mousePress(play);
            mouseRelease(play);
            compare(callNames(), data.playing ? ["stopPlayback", "stopRecording"] : ["startPlayback"]);
        }

        // The time display sits in the middle, the groups 12 pixels from it.
        function test_layout() {
            const time = child("timeLabel");
            compare(time.x + time.width / 2, header.width / 2);
            compare(time.y, 4);
            const transport = child("transport");
            compare(transport.x + transport.width, time.x - 12);
            compare(child("master").x, time.x + time.width + 12);
        }

        function test_masterMeter() {
            const meter = child("masterMeter");
            Project.masterGain = 0.25;
            Project.masterOutputChannelCount = 1;
            Project.masterOutputLevelLeftAvg = 0.5;
            Project.masterOutputLevelLeftPeak = 0.7;
            compare(meter.gain, 0.25);
            compare(meter.channelCount, 1);
            compare(meter.leftAvg, 0.5);
            compare(meter.leftPeak, 0.7);
            meter.gainUpdated(0.75);
            compare(Project.fakeCallsOf("setMasterGain"), [[0.75]]);
            compare(Project.masterGain, 0.25, "the meter never writes the gain itself");
            Project.masterGain = 1;
            Project.masterOutputChannelCount = 2;
        }
    }
}
