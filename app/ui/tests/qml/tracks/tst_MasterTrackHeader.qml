import QtQuick
import QtTest
import Tarnu.ViewModels
import "../../../qml/Tracks"

// The master's header over the fake project: the project's own slot lists, every plugin command
// with the master's index, pick requests named "Master", and the OUT meter on the master gain.
Item {
    id: scene

    width: 360
    height: 150

    MasterTrackHeader {
        id: header

        anchors.fill: parent
    }
    SignalSpy {
        id: pickSpy

        target: header
        signalName: "showPluginSelectionWindow"
    }
    TestCase {
        function child(name: string): var {
            return findChild(header, name);
        }
        function slotPart(slot: int, name: string): var {
            return findChild(findChild(child("pluginSlots"), "fxSlot" + slot), name);
        }
        function calls(): var {
            return Project.fakeCalls.map(call => [call.name].concat(Array.from(call.args)));
        }

        name: "MasterTrackHeader"
        when: windowShown

        function init() {
            Project.fakeCalls = [];
            Project.fxSlotReadyList = [false, false, false, false];
            Project.fxSlotNameList = ["", "", "", ""];
            Project.fxSlotBypassList = [true, true, true, true];
            Project.fxSlotEditorStateList = [false, false, false, false];
            pickSpy.clear();
        }

        function test_layout() {
            compare(child("nameLabel").text, "Master");
            compare(Qt.point(child("nameLabel").x, child("nameLabel").y), Qt.point(20, 24));
            verify(Qt.colorEqual(child("background").color, "#23212b"));
            const meter = child("outMeter");
            compare(meter.text, "OUT");
            compare(Qt.rect(meter.x, meter.y, meter.width, meter.height), Qt.rect(360 - 4 - 47, 4, 47, 150 - 8));
            // The slots stand where a track header's do.
            const slots = child("pluginSlots");
            compare(slots.x, 12);
            compare(slots.x + slots.width, 360 - 4 - 47 - 46 - 47 - 8);
            compare(slots.y + slots.height, 150 - 8);
        }

        function test_slotListsAreTheProjects() {
            Project.fxSlotNameList = ["", "Compressor", "", "Gone"];
            Project.fxSlotReadyList = [false, true, false, false];
            Project.fxSlotBypassList = [true, false, true, false];
            Project.fxSlotEditorStateList = [false, true, false, false];
            compare(slotPart(0, "slotButton").text, "Empty");
            compare(slotPart(1, "slotButton").text, "Compressor");
            verify(slotPart(1, "fxButton").highlighted);
            verify(slotPart(1, "editorButton").highlighted);
            compare(slotPart(3, "slotButton").text, "(Missing) Gone");
            verify(!slotPart(3, "slotButton").highlighted);
        }

        function test_commandsUseTheMastersIndex() {
            Project.fxSlotNameList = ["", "Compressor", "", ""];
            Project.fxSlotReadyList = [false, true, false, false];
            Project.fxSlotBypassList = [true, false, true, true];
            mouseClick(slotPart(1, "fxButton"));
            mouseClick(slotPart(1, "editorButton"));
            Project.fxSlotEditorStateList = [false, true, false, false];
            mouseClick(slotPart(1, "editorButton"));
            mouseClick(slotPart(1, "removeButton"));
            mouseClick(slotPart(2, "slotButton"));
            compare(pickSpy.count, 1);
            compare(Array.from(pickSpy.signalArguments[0]).slice(0, 2), ["FX3", "Master"]);
            pickSpy.signalArguments[0][2]("CorvaneFX:NoiseGate");
            // A drag from track 2's FX2 dropped on the master's FX4.
            verify(findChild(child("pluginSlots"), "fxSlot3").dropPlugin({ trackIndex: 2, slotIndex: 1 }));
            compare(calls(), [["bypassPlugin", -1, 1, true], ["showPluginEditor", -1, 1], ["hidePluginEditor", -1, 1], ["unloadPlugin", -1, 1], ["loadPlugin", "CorvaneFX:NoiseGate", -1, 2], ["swapPlugins", 2, 1, -1, 3]]);
        }

        function test_outMeter() {
            Project.masterGain = 0.6;
            Project.masterOutputChannelCount = 2;
            Project.masterOutputLevelLeftAvg = 0.1;
            Project.masterOutputLevelLeftPeak = 0.2;
            Project.masterOutputLevelRightAvg = 0.3;
            Project.masterOutputLevelRightPeak = 0.4;
            const meter = child("outMeter");
            compare(meter.gain, 0.6);
            compare(meter.channelCount, 2);
            compare([meter.leftAvg, meter.leftPeak, meter.rightAvg, meter.rightPeak].map(level => Math.round(level * 10) / 10), [0.1, 0.2, 0.3, 0.4]);
            meter.gainUpdated(0.25);
            compare(calls(), [["setMasterGain", 0.25]]);
        }
    }
}
