pragma ComponentBehavior: Bound

import QtQuick
import QtTest
import Tarnu.ViewModels
import Tarnu.Testing
import "../../qml/Tracks"

// The track headers and the master header over the real project, track list and plugins:
// renaming through the list, the slot rows as the adaptor's lists drive them, the built-in gain
// loaded, bypassed, edited and removed through the slots, and a swap with the master.
Item {
    id: scene

    // The pick requests of the headers: [slot name, track name, handler].
    property var picks: []

    width: 400
    height: 3 * 150

    TrackListViewModel {
        id: trackList

        project: Project
    }
    Column {
        Repeater {
            id: headers

            model: trackList

            TrackHeader {
                width: 360
                height: 150
                isLastItem: index === trackList.numberOfTracks - 1
                onNameChanged: (trackId, name) => trackList.changeTrackName(trackId, name)
                onShowPluginSelectionWindow: (slotName, trackName, handler) => scene.picks.push([slotName, trackName, handler])
            }
        }
        MasterTrackHeader {
            id: master

            width: 360
            height: 150
            onShowPluginSelectionWindow: (slotName, trackName, handler) => scene.picks.push([slotName, trackName, handler])
        }
    }
    // Something else to take the focus.
    TextInput {
        id: elsewhere

        x: 370
        width: 20
        height: 20
    }
    TestCase {
        id: testCase

        function header(i: int): TrackHeader {
            return headers.itemAt(i) as TrackHeader;
        }
        function slotPart(strip: Item, slot: int, name: string): var {
            return findChild(findChild(findChild(strip, "pluginSlots"), "fxSlot" + slot), name);
        }
        function slotTexts(strip: Item): var {
            const texts = [];
            for (let slot = 0; slot < 4; ++slot)
                texts.push(slotPart(strip, slot, "slotButton").text);
            return texts;
        }
        // The column places new headers at its next polish.
        function waitForTheColumn() {
            for (let i = 0; i < headers.count; ++i)
                tryCompare(header(i), "y", 150 * i);
            tryCompare(master, "y", 150 * headers.count);
        }
        function activateWindow() {
            scene.Window.window.requestActivate();
            tryCompare(scene.Window.window, "active", true);
        }

        name: "TrackHeaders"
        when: windowShown

        function init() {
            Project.unloadAllPlugins();
            Rig.resetProject();
            // Two tracks: "Voice" at 0 (the new document's, selected and armed) and one below.
            trackList.addTrack(1);
            trackList.changeTrackName(header(0).track.trackId, "Voice");
            compare(headers.count, 2);
            waitForTheColumn();
            scene.picks = [];
        }

        function test_rename_data() {
            return [
                { tag: "trimmed", keys: "  Joe  ", commit: Qt.Key_Return, stored: "Joe", shown: "Joe" },
                { tag: "blank", keys: "   ", commit: Qt.Key_Return, stored: "Voice", shown: "Untitled Track" },
                { tag: "escape", keys: "Joe", commit: Qt.Key_Escape, stored: "Voice", shown: "Voice" },
                { tag: "focus change", keys: "Joe", commit: null, stored: "Joe", shown: "Joe" }
            ];
        }
        function test_rename(row) {
            activateWindow();
            const field = findChild(header(0), "nameField");
            mouseDoubleClickSequence(header(0), 100, 52);
            tryVerify(() => field.activeFocus);
            for (const character of row.keys)
                keyClick(character);
            if (row.commit === null)
                elsewhere.forceActiveFocus();
            else
                keyClick(row.commit);
            compare(header(0).track.name, row.stored);
            compare(field.text, row.shown);
            verify(!field.activeFocus);
            // The other track kept its name.
            compare(header(1).track.name, "Untitled Track");
        }

        function test_slotRows() {
            compare(slotTexts(header(0)), ["Empty", "Empty", "Empty", "Empty"]);
            compare(slotTexts(master), ["Empty", "Empty", "Empty", "Empty"]);
            for (let slot = 0; slot < 4; ++slot) {
                verify(!slotPart(header(0), slot, "editorButton").visible);
                verify(!slotPart(header(0), slot, "removeButton").visible);
                verify(!slotPart(header(0), slot, "fxButton").highlighted);
            }
            // Track "Voice"'s second slot asks for an effect, and the answer loads it there.
            mouseClick(slotPart(header(0), 1, "slotButton"));
            compare(scene.picks.length, 1);
            compare(scene.picks[0].slice(0, 2), ["FX2", "Voice"]);
            scene.picks[0][2]("CorvaneFX:Gain");
            compare(slotTexts(header(0)), ["Empty", "Gain", "Empty", "Empty"]);
            compare(slotTexts(header(1)), ["Empty", "Empty", "Empty", "Empty"]);
            verify(slotPart(header(0), 1, "fxButton").highlighted);
            verify(slotPart(header(0), 1, "slotButton").highlighted);
            // A new effect's editor opens at once.
            Rig.ticks(1);
            verify(slotPart(header(0), 1, "editorButton").highlighted);
            compare(slotPart(header(0), 1, "editorButton").toolTipText, "Hide Effect Editor");

            // E closes and opens the editor; the lists follow at the next poll.
            mouseClick(slotPart(header(0), 1, "editorButton"));
            Rig.ticks(1);
            verify(!slotPart(header(0), 1, "editorButton").highlighted);
            mouseClick(slotPart(header(0), 1, "editorButton"));
            Rig.ticks(1);
            verify(slotPart(header(0), 1, "editorButton").highlighted);
            mouseClick(slotPart(header(0), 1, "editorButton"));
            Rig.ticks(1);

            // FX bypasses it in the document.
            mouseClick(slotPart(header(0), 1, "fxButton"));
            Rig.ticks(1);
            compare(header(0).track.fxSlotBypassList, [true, true, true, true]);
            verify(!slotPart(header(0), 1, "fxButton").highlighted);
            verify(!slotPart(header(0), 1, "slotButton").highlighted);
            compare(slotPart(header(0), 1, "fxButton").toolTipText, "Enable Effect");
            mouseClick(slotPart(header(0), 1, "fxButton"));
            Rig.ticks(1);
            compare(header(0).track.fxSlotBypassList, [true, false, true, true]);
            verify(slotPart(header(0), 1, "fxButton").highlighted);

            // Without its instance the slot keeps its stored name, marked missing.
            Project.unloadAllPlugins();
            compare(slotTexts(header(0)), ["Empty", "(Missing) Gain", "Empty", "Empty"]);
            verify(!slotPart(header(0), 1, "fxButton").highlighted);
            verify(!slotPart(header(0), 1, "slotButton").highlighted);

            // Remove empties the slot in the document.
            mouseClick(slotPart(header(0), 1, "removeButton"));
            compare(slotTexts(header(0)), ["Empty", "Empty", "Empty", "Empty"]);
            compare(header(0).track.fxSlotNameList, ["", "", "", ""]);
        }

        function test_removeUnloadsALoadedEffect() {
            Project.loadPlugin("CorvaneFX:Limiter", 1, 2);
            compare(slotTexts(header(1)), ["Empty", "Empty", "Limiter", "Empty"]);
            mouseClick(slotPart(header(1), 2, "removeButton"));
            compare(slotTexts(header(1)), ["Empty", "Empty", "Empty", "Empty"]);
            compare(header(1).track.fxSlotReadyList, [false, false, false, false]);
        }

        function test_masterSlots() {
            mouseClick(slotPart(master, 0, "slotButton"));
            compare(scene.picks.length, 1);
            compare(scene.picks[0].slice(0, 2), ["FX1", "Master"]);
            scene.picks[0][2]("CorvaneFX:Compressor");
            compare(slotTexts(master), ["Compressor", "Empty", "Empty", "Empty"]);
            compare(Project.fxSlotNameList, ["Compressor", "", "", ""]);
            compare(slotTexts(header(0)), ["Empty", "Empty", "Empty", "Empty"]);
        }

        function test_swapWithTheMaster() {
            Project.loadPlugin("CorvaneFX:Gain", 0, 0);
            Project.loadPlugin("CorvaneFX:NoiseGate", -1, 3);
            compare(slotTexts(header(0)), ["Gain", "Empty", "Empty", "Empty"]);
            compare(slotTexts(master), ["Empty", "Empty", "Empty", "Noise Gate"]);
            // Track 0's FX1 dropped on the master's FX4.
            verify(findChild(findChild(master, "pluginSlots"), "fxSlot3").dropPlugin({ trackIndex: 0, slotIndex: 0 }));
            compare(slotTexts(header(0)), ["Noise Gate", "Empty", "Empty", "Empty"]);
            compare(slotTexts(master), ["Empty", "Empty", "Empty", "Gain"]);
            verify(slotPart(master, 3, "fxButton").highlighted);
        }

        function test_inMeterFollowsTheArmedTrack() {
            // The new document's track is armed; the device's input is a constant 0.5.
            Rig.render(0.1, 0.5);
            Rig.ticks(1);
            verify(Project.inputLevelLeftPeak > 0);
            const armedMeter = findChild(header(0), "inMeter");
            const otherMeter = findChild(header(1), "inMeter");
            compare(armedMeter.leftPeak, Project.inputLevelLeftPeak);
            compare(armedMeter.rightAvg, Project.inputLevelRightAvg);
            compare(otherMeter.leftPeak, 0);
            // While playing, the input is not shown.
            Project.startPlayback();
            Rig.render(0.1, 0.5);
            Rig.ticks(1);
            verify(Project.isPlaying);
            verify(Project.inputLevelLeftPeak > 0);
            compare(armedMeter.leftPeak, 0);
            compare(armedMeter.rightAvg, 0);
            Project.stopPlayback();
            Rig.ticks(1);
        }

        function test_headersOutliveATrackReset() {
            Project.loadPlugin("CorvaneFX:Gain", 1, 0);
            trackList.swapTracks(0, 1);
            waitForTheColumn();
            compare(header(0).track.name, "Untitled Track");
            compare(slotTexts(header(0)), ["Gain", "Empty", "Empty", "Empty"]);
            compare(findChild(header(1), "nameField").text, "Voice");
            trackList.deleteTrack(1);
            compare(headers.count, 1);
            verify(header(0).isLastItem);
        }
    }
}
