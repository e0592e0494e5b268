import QtQuick
import QtTest
import Tarnu.ViewModels
import "../../../qml/Tracks"

// Which calls the track row and its clips make, over the fake project and clip list: the row
// menu and the clip menu entry by entry, the paste entry in states the real project never is in
// (a copy to paste while recording), the clip list's resets around recordings and imports, and
// the clip being recorded ignoring presses.
Item {
    id: scene

    width: 800
    height: 300

    FakeTrack {
        id: fakeTrack

        trackId: 42
    }
    FakeClip {
        id: fakeClip

        clipId: 7
        sourceAudioId: "/tmp/voice.wav"
        sourceAudioDuration: 10
        sourceRegionStart: 0
        sourceRegionEnd: 4
        trackRegionStart: 2
        trackRegionEnd: 6
    }
    Track {
        id: row

        y: 10
        width: scene.width
        height: 150
        track: fakeTrack
        index: 1
    }
    SignalSpy {
        id: allSelected

        target: row
        signalName: "allClipsSelected"
    }
    SignalSpy {
        id: rowSelected

        target: row
        signalName: "selected"
    }

    TestCase {
        id: test

        function clipItem() {
            return findChild(row, "clipItems").itemAt(0);
        }
        function entry(menu, text) {
            for (let i = 0; i < menu.count; ++i) {
                if (menu.itemAt(i).text === text)
                    return menu.itemAt(i);
            }
            fail("no menu entry " + text);
        }
        function trigger(menu, text) {
            const found = entry(menu, text);
            verify(found.enabled, text + " is enabled");
            found.triggered();
            menu.close();
        }
        function listCalls(name) {
            return row.clipList.fakeCallsOf(name);
        }

        name: "TrackRow"
        when: windowShown

        function init() {
            Project.fakeCalls = [];
            Project.isRecording = false;
            Project.canPaste = false;
            Project.pixelsPerSecond = 24;
            Project.playheadPositionInSeconds = 0;
            fakeTrack.isArmedForRecording = false;
            fakeClip.isRecording = false;
            fakeClip.fakeCalls = [];
            row.clipList.clear();
            row.clipList.fakeCalls = [];
            row.clipList.append({ clip: fakeClip });
            tryVerify(() => clipItem() !== null);
            allSelected.clear();
            rowSelected.clear();
        }

        function test_rowMenu() {
            row.openMenu(240, 60);
            trigger(row.menu, "Remove Gap");
            compare(listCalls("removeGap"), [[10]]);

            Project.playheadPositionInSeconds = 7.5;
            row.openMenu(100, 60);
            trigger(row.menu, "Select Clips on Track");
            trigger(row.menu, "Select Clips From Playhead");
            compare(allSelected.signalArguments.map(args => [args[0], args[1]]), [[1, 0], [1, 7.5]]);
        }

        function test_pasteEntry_data() {
            return [
                { tag: "nothing copied", canPaste: false, recording: false, enabled: false },
                { tag: "a copy", canPaste: true, recording: false, enabled: true },
                { tag: "a copy while recording", canPaste: true, recording: true, enabled: false },
            ];
        }
        function test_pasteEntry(data) {
            Project.canPaste = data.canPaste;
            Project.isRecording = data.recording;
            row.openMenu(100, 60);
            compare(entry(row.menu, "Paste Clips at Playhead").enabled, data.enabled);
            compare(row.menu.enabled, !data.recording, "the whole row menu");
            if (data.enabled) {
                trigger(row.menu, "Paste Clips at Playhead");
                compare(Project.fakeCallsOf("pasteSelectedClips").length, 1);
            }
            row.menu.close();
        }

        function test_clipMenu() {
            const clip = clipItem();
            Project.playheadPositionInSeconds = 3;
            clip.openMenu(10, 10);
            trigger(clip.menu, "Split Clip at Playhead");
            compare(listCalls("cutClipByRegion"), [[7, 3, 3]]);
            clip.openMenu(10, 10);
            trigger(clip.menu, "Reset Fade In");
            clip.openMenu(10, 10);
            trigger(clip.menu, "Reset Fade Out");
            compare(fakeClip.fakeCalls.map(call => call.name), ["resetFadeIn", "resetFadeOut"]);
            for (const text of ["Copy Clips", "Cut Clips", "Delete Clips"]) {
                clip.openMenu(10, 10);
                trigger(clip.menu, text);
            }
            compare(Project.fakeCalls.map(call => call.name), ["copySelectedClips", "cutSelectedClips", "deleteAllSelectedClips"]);
            clip.openMenu(10, 10);
            trigger(clip.menu, "Select All Clips on Track");
            clip.openMenu(10, 10);
            trigger(clip.menu, "Select All From This Clip");
            compare(allSelected.signalArguments.map(args => [args[0], args[1]]), [[1, 0], [1, 2]]);
        }

        // The clip being recorded takes no press, and its menu is disabled, in any state.
        function test_recordingClipIgnoresPresses() {
            fakeClip.isRecording = true;
            const clip = clipItem();
            mouseClick(clip, 30, 10);
            mouseClick(clip, 30, 80);
            mouseClick(clip, 30, 10, Qt.RightButton);
            compare(listCalls("selectClip"), []);
            compare(Project.playheadPositionInSeconds, 0);
            verify(clip.menu === null, "no menu opened");
            // The presses reached the row below.
            compare(rowSelected.count, 3);
            clip.openMenu(10, 10);
            verify(!clip.menu.enabled);
            clip.menu.close();
        }

        function test_listResets_data() {
            return [
                { tag: "recording, armed row", armed: true, signals: ["recordingWillStart", "recordingDidStart", "recordingWillStop", "recordingDidStop"],
                  calls: ["beginClipsReset", "endClipsReset", "beginClipsReset", "endClipsReset"] },
                { tag: "recording, other row", armed: false, signals: ["recordingWillStart", "recordingDidStart", "recordingWillStop", "recordingDidStop"],
                  calls: ["beginClipsReset", "endClipsReset"] },
                { tag: "import on this row", armed: false, signals: ["importWillStart", "importHasStarted"], index: 1,
                  calls: ["beginClipsReset", "endClipsReset"] },
                { tag: "import on another row", armed: false, signals: ["importWillStart", "importHasStarted"], index: 0, calls: [] },
            ];
        }
        function test_listResets(data) {
            fakeTrack.isArmedForRecording = data.armed;
            for (const name of data.signals)
                Project[name](data.index);
            compare(row.clipList.fakeCalls.map(call => call.name), data.calls);
        }

        // The end of a reset pairs with its begin even if the row is disarmed in between.
        function test_stopResetPairsWhenDisarmedBetween() {
            fakeTrack.isArmedForRecording = true;
            Project.recordingWillStop();
            fakeTrack.isArmedForRecording = false;
            Project.recordingDidStop();
            compare(row.clipList.fakeCalls.map(call => call.name), ["beginClipsReset", "endClipsReset"]);
        }
    }
}
