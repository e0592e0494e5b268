import QtQuick
import QtQuick.Controls
import QtTest
import Tarnu.ViewModels
import "../../../qml/Tracks"

// A track header over a fake track and the fake project: its layout, its menu in every state,
// the IN meter's rule, the buttons, renaming and the plugin commands it sends to the project.
Item {
    id: scene

    width: 400
    height: 520

    FakeTrack {
        id: fakeTrack

        trackId: 7
        name: "Voice"
    }
    TrackHeader {
        id: header

        x: 0
        y: 0
        width: 360
        height: 150
        track: fakeTrack
        index: 1
    }
    // Something else to take the focus.
    TextInput {
        id: elsewhere

        x: 370
        y: 160
        width: 20
        height: 20
    }
    SignalSpy {
        id: selectedSpy

        target: header
        signalName: "selected"
    }
    SignalSpy {
        id: nameSpy

        target: header
        signalName: "nameChanged"
    }
    SignalSpy {
        id: pickSpy

        target: header
        signalName: "showPluginSelectionWindow"
    }
    TestCase {
        id: testCase

        // Every signal of the header, in the order it was emitted: [name, arguments...].
        property var emitted: []

        function args(spy: SignalSpy, i: int): var {
            return Array.from(spy.signalArguments[i]);
        }
        function child(name: string): var {
            return findChild(header, name);
        }
        function slotPart(slot: int, name: string): var {
            return findChild(findChild(child("pluginSlots"), "fxSlot" + slot), name);
        }
        function projectCalls(name: string): var {
            return Project.fakeCalls.filter(call => call.name === name).map(call => Array.from(call.args));
        }
        function menu(): Menu {
            return child("headerMenu") as Menu;
        }
        function menuItem(text: string): MenuItem {
            const headerMenu = menu();
            for (let i = 0; i < headerMenu.count; ++i) {
                const item = headerMenu.itemAt(i) as MenuItem;
                if (item && item.text === text)
                    return item;
            }
            return null;
        }
        function openMenu() {
            mouseClick(header, 100, 50, Qt.RightButton);
            tryCompare(menu(), "opened", true);
        }
        function closeMenu() {
            menu().close();
            tryCompare(menu(), "visible", false);
        }
        function activateWindow() {
            scene.Window.window.requestActivate();
            tryCompare(scene.Window.window, "active", true);
        }
        function startRenaming() {
            activateWindow();
            mouseDoubleClickSequence(header, 100, 50);
            tryVerify(() => child("nameField").activeFocus);
        }
        function record(name: string): var {
            return function () {
                testCase.emitted.push([name].concat(Array.from(arguments)));
            };
        }

        name: "TrackHeader"
        when: windowShown

        function initTestCase() {
            for (const signalName of ["selected", "inserted", "deleted", "swapped", "armedForRecording", "toggleMute", "toggleSolo", "allClipsSelected"])
                header[signalName].connect(record(signalName));
        }
        function init() {
            Project.fakeCalls = [];
            Project.isRecording = false;
            Project.isPlaying = false;
            Project.playheadPositionInSeconds = 0;
            fakeTrack.fakeCalls = [];
            fakeTrack.name = "Voice";
            fakeTrack.isSelected = false;
            fakeTrack.isArmedForRecording = false;
            fakeTrack.isSolo = false;
            fakeTrack.isMute = false;
            fakeTrack.fxSlotReadyList = [false, false, false, false];
            fakeTrack.fxSlotNameList = ["", "", "", ""];
            fakeTrack.fxSlotBypassList = [true, true, true, true];
            fakeTrack.fxSlotEditorStateList = [false, false, false, false];
            header.index = 1;
            header.isLastItem = false;
            header.isTrackListFull = false;
            emitted = [];
            selectedSpy.clear();
            nameSpy.clear();
            pickSpy.clear();
        }
        function cleanup() {
            if (menu().visible)
                closeMenu();
            if (header.renaming)
                header.finishRenaming(false);
        }

        function test_layout() {
            compare(child("inMeter").width, 47);
            compare(child("middleColumn").width, 46);
            compare(child("outMeter").width, 47);
            compare(child("outMeter").x, 360 - 4 - 47);
            compare(child("middleColumn").x, 360 - 4 - 47 - 46);
            compare(child("inMeter").x, 360 - 4 - 47 - 46 - 47);
            for (const meter of ["inMeter", "middleColumn", "outMeter"]) {
                compare(child(meter).y, 4, meter);
                compare(child(meter).height, 150 - 8, meter);
            }
            compare(child("inMeter").text, "IN");
            compare(child("outMeter").text, "OUT");
            const frame = child("nameFrame");
            compare(Qt.point(frame.x, frame.y), Qt.point(10, 16));
            compare(frame.x + frame.width, child("inMeter").x - 8);
            const slots = child("pluginSlots");
            compare(slots.x, 12);
            compare(slots.x + slots.width, child("inMeter").x - 8);
            compare(slots.y + slots.height, 150 - 8);
            verify(slots.y >= frame.y + frame.height, "the slots sit under the name");
            compare(child("soloButton").y, 0);
            compare(child("muteButton").y, 24 + 4);
            compare(child("armButton").y + child("armButton").height, 150 - 8 - 4);
            compare(Qt.size(child("armButton").width, child("armButton").height), Qt.size(38, 22));
            compare(Qt.size(child("soloButton").width, child("soloButton").height), Qt.size(38, 24));
        }

        function test_longNameShowsItsBeginning() {
            fakeTrack.name = "A rather long track name that does not fit in the field";
            const field = child("nameField");
            verify(field.contentWidth > field.width);
            compare(field.positionToRectangle(0).x, 0);
        }

        function test_colours() {
            verify(Qt.colorEqual(child("background").color, "#23212b"));
            fakeTrack.isSelected = true;
            verify(Qt.colorEqual(child("background").color, "#312f3d"));
            verify(Qt.colorEqual(child("bottomLine").color, Qt.rgba(0, 0, 0, 0.48)));
            header.isLastItem = true;
            verify(Qt.colorEqual(child("bottomLine").color, Qt.rgba(1, 1, 1, 0.08)));
            compare(child("bottomLine").height, 1);
            verify(!child("soloButton").highlighted);
            verify(!child("muteButton").highlighted);
            fakeTrack.isSolo = true;
            fakeTrack.isMute = true;
            verify(child("soloButton").highlighted);
            verify(child("muteButton").highlighted);
            verify(Qt.colorEqual(child("armButton").backgroundColor, "#33303f"));
            fakeTrack.isArmedForRecording = true;
            verify(Qt.colorEqual(child("armButton").backgroundColor, "#e85858"));
        }

        function test_menu_data() {
            return [
                { tag: "middle", index: 1, last: false, full: false, recording: false, up: true, down: true, insert: true },
                { tag: "first", index: 0, last: false, full: false, recording: false, up: false, down: true, insert: true },
                { tag: "last", index: 3, last: true, full: false, recording: false, up: true, down: false, insert: true },
                { tag: "only", index: 0, last: true, full: false, recording: false, up: false, down: false, insert: true },
                { tag: "full list", index: 5, last: false, full: true, recording: false, up: true, down: true, insert: false },
                { tag: "recording", index: 1, last: false, full: false, recording: true, up: false, down: false, insert: false }
            ];
        }
        function test_menu(row) {
            header.index = row.index;
            header.isLastItem = row.last;
            header.isTrackListFull = row.full;
            Project.isRecording = row.recording;
            openMenu();
            const always = !row.recording;
            const expected = [["Select All Clips", always], ["Select Clips From Playhead", always], ["Rename Track", always], ["Move Track Up", row.up], ["Move Track Down", row.down], ["Insert Track Above", row.insert], ["Insert Track Below", row.insert], ["Delete Track", always]];
            const shown = [];
            for (let i = 0; i < menu().count; ++i) {
                const item = menu().itemAt(i);
                shown.push(item instanceof MenuSeparator ? "-" : (item as MenuItem).text);
            }
            compare(shown, ["Select All Clips", "Select Clips From Playhead", "-", "Rename Track", "-", "Move Track Up", "Move Track Down", "-", "Insert Track Above", "Insert Track Below", "-", "Delete Track"]);
            for (const [text, enabled] of expected)
                compare(menuItem(text).enabled, enabled, text);
        }

        function test_menuEntries_data() {
            return [
                { tag: "Select All Clips", signal: ["allClipsSelected", 2, 0] },
                { tag: "Select Clips From Playhead", signal: ["allClipsSelected", 2, 12.5] },
                { tag: "Move Track Up", signal: ["swapped", 1] },
                { tag: "Move Track Down", signal: ["swapped", 3] },
                { tag: "Insert Track Above", signal: ["inserted", 2] },
                { tag: "Insert Track Below", signal: ["inserted", 3] },
                { tag: "Delete Track", signal: ["deleted", 2] }
            ];
        }
        function test_menuEntries(row) {
            header.index = 2;
            Project.playheadPositionInSeconds = 12.5;
            openMenu();
            mouseClick(menuItem(row.tag));
            tryCompare(menu(), "visible", false);
            // The right click selected the track first.
            compare(emitted, [["selected", 7], row.signal]);
        }

        function test_renameFromTheMenu() {
            activateWindow();
            openMenu();
            mouseClick(menuItem("Rename Track"));
            tryCompare(menu(), "visible", false);
            tryVerify(() => child("nameField").activeFocus);
            compare(child("nameField").selectedText, "Voice");
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_Return);
            compare(nameSpy.count, 1);
            compare(args(nameSpy, 0), [7, "a"]);
        }

        function test_inMeter_data() {
            const rows = [];
            for (const armed of [false, true])
                for (const recording of [false, true])
                    for (const playing of [false, true])
                        rows.push({ tag: (armed ? "armed" : "unarmed") + (recording ? " recording" : "") + (playing ? " playing" : ""), armed: armed, recording: recording, playing: playing, shows: armed && (recording || !playing) });
            return rows;
        }
        function test_inMeter(row) {
            Project.inputChannelCount = 2;
            Project.inputLevelLeftAvg = 0.3;
            Project.inputLevelLeftPeak = 0.4;
            Project.inputLevelRightAvg = 0.5;
            Project.inputLevelRightPeak = 0.6;
            fakeTrack.isArmedForRecording = row.armed;
            Project.isRecording = row.recording;
            Project.isPlaying = row.playing;
            const meter = child("inMeter");
            const levels = [meter.leftAvg, meter.leftPeak, meter.rightAvg, meter.rightPeak].map(level => Math.round(level * 10) / 10);
            compare(levels, row.shows ? [0.3, 0.4, 0.5, 0.6] : [0, 0, 0, 0]);
            compare(meter.channelCount, 2);
        }

        function test_meters() {
            fakeTrack.inputGain = 0.25;
            fakeTrack.outputGain = 0.75;
            fakeTrack.outputChannelCount = 1;
            fakeTrack.outputLevelLeftAvg = 0.5;
            fakeTrack.outputLevelLeftPeak = 0.7;
            const inMeter = child("inMeter");
            const outMeter = child("outMeter");
            compare(inMeter.gain, 0.25);
            compare(outMeter.gain, 0.75);
            compare(outMeter.channelCount, 1);
            fuzzyCompare(outMeter.leftAvg, 0.5, 1e-6);
            fuzzyCompare(outMeter.leftPeak, 0.7, 1e-6);
            inMeter.gainUpdated(0.5);
            outMeter.gainUpdated(0.125);
            compare(fakeTrack.fakeCalls.map(call => [call.name].concat(Array.from(call.args))), [["setInputGain", 0.5], ["setOutputGain", 0.125]]);
        }

        function test_buttons() {
            mouseClick(child("soloButton"));
            mouseClick(child("muteButton"));
            mouseClick(child("armButton"));
            compare(emitted, [["toggleSolo", 7], ["toggleMute", 7], ["armedForRecording", 7], ["selected", 7]]);
            // ARM acts on the release.
            emitted = [];
            mousePress(child("armButton"));
            compare(emitted, []);
            mouseRelease(child("armButton"));
            compare(emitted, [["armedForRecording", 7], ["selected", 7]]);
        }

        function test_pressSelectsAndTakesTheFocus() {
            activateWindow();
            elsewhere.forceActiveFocus();
            mousePress(header, 100, 52);
            mouseRelease(header, 100, 52);
            compare(emitted, [["selected", 7]]);
            verify(header.activeFocus);
            verify(!header.renaming);
        }

        function test_toolTips_data() {
            return [
                { tag: "solo off", part: "soloButton", text: "Solo Track\nIf any tracks are solo, then all non-solo tracks will be silent during playback." },
                { tag: "solo on", part: "soloButton", solo: true, text: "Unsolo Track\nIf any tracks are solo, then all non-solo tracks will be silent during playback." },
                { tag: "mute off", part: "muteButton", text: "Mute Track\nA muted track will be silent during playback." },
                { tag: "mute on", part: "muteButton", mute: true, text: "Unmute Track\nA muted track will be silent during playback." },
                { tag: "arm", part: "armButton", text: "Arm Track for Recording\nWhen armed, all new recordings are added to this track." },
                { tag: "FX active", slot: 0, part: "fxButton", text: "Bypass Effect" },
                { tag: "FX bypassed", slot: 1, part: "fxButton", text: "Enable Effect" },
                { tag: "FX empty", slot: 3, part: "fxButton", text: "" },
                { tag: "slot mounted", slot: 1, part: "slotButton", text: "Click to select an effect\nDrag to reorder effects" },
                { tag: "slot empty", slot: 3, part: "slotButton", text: "Click to select an effect" },
                { tag: "editor open", slot: 0, part: "editorButton", text: "Hide Effect Editor" },
                { tag: "editor closed", slot: 1, part: "editorButton", text: "Show Effect Editor" },
                { tag: "remove", slot: 2, part: "removeButton", text: "Remove Effect" }
            ];
        }
        function test_toolTips(row) {
            fakeTrack.isSolo = row.solo === true;
            fakeTrack.isMute = row.mute === true;
            fakeTrack.fxSlotNameList = ["Gain", "Limiter", "Old Reverb", ""];
            fakeTrack.fxSlotReadyList = [true, true, false, false];
            fakeTrack.fxSlotBypassList = [false, true, false, true];
            fakeTrack.fxSlotEditorStateList = [true, false, false, false];
            const part = row.slot === undefined ? child(row.part) : slotPart(row.slot, row.part);
            compare(part.toolTipText, row.text);
        }

        function test_pluginCommands() {
            fakeTrack.fxSlotNameList = ["Gain", "", "", ""];
            fakeTrack.fxSlotReadyList = [true, false, false, false];
            fakeTrack.fxSlotBypassList = [false, true, true, true];
            fakeTrack.fxSlotEditorStateList = [false, false, false, false];
            mouseClick(slotPart(0, "fxButton"));
            mouseClick(slotPart(0, "editorButton"));
            fakeTrack.fxSlotEditorStateList = [true, false, false, false];
            mouseClick(slotPart(0, "editorButton"));
            mouseClick(slotPart(0, "removeButton"));
            mouseClick(slotPart(1, "slotButton"));
            compare(pickSpy.count, 1);
            compare(args(pickSpy, 0).slice(0, 2), ["FX2", "Voice"]);
            pickSpy.signalArguments[0][2]("CorvaneFX:Gain");
            verify(findChild(child("pluginSlots"), "fxSlot2").dropPlugin({ trackIndex: 0, slotIndex: 3 }));
            compare(Project.fakeCalls.map(call => [call.name].concat(Array.from(call.args))), [["bypassPlugin", 1, 0, true], ["showPluginEditor", 1, 0], ["hidePluginEditor", 1, 0], ["unloadPlugin", 1, 0], ["loadPlugin", "CorvaneFX:Gain", 1, 1], ["swapPlugins", 0, 3, 1, 2]]);
        }

        function test_rename_data() {
            return [
                { tag: "trimmed", keys: "  Joe  ", commit: Qt.Key_Return, sent: [7, "Joe"], shown: "Joe" },
                { tag: "blank", keys: "   ", commit: Qt.Key_Return, sent: null, shown: "Untitled Track" },
                { tag: "unchanged", keys: " Voice", commit: Qt.Key_Enter, sent: null, shown: "Voice" },
                { tag: "escape", keys: "Joe", commit: Qt.Key_Escape, sent: null, shown: "Voice" },
                { tag: "focus change", keys: "Joe", commit: null, sent: [7, "Joe"], shown: "Joe" }
            ];
        }
        function test_rename(row) {
            startRenaming();
            const field = child("nameField");
            compare(field.selectedText, "Voice");
            for (const character of row.keys)
                keyClick(character);
            if (row.commit === null)
                elsewhere.forceActiveFocus();
            else
                keyClick(row.commit);
            compare(nameSpy.count, row.sent === null ? 0 : 1);
            if (row.sent !== null)
                compare(args(nameSpy, 0), row.sent);
            compare(field.text, row.shown);
            verify(!field.activeFocus);
            verify(!field.enabled);
            compare(field.selectedText, "");
            verify(!header.renaming);
            // The stored name stays with the track; a change of it reaches the field.
            fakeTrack.name = "Guest";
            compare(field.text, "Guest");
        }
    }
}
