pragma ComponentBehavior: Bound

import QtQuick
import QtTest
import Tarnu.ViewModels
import Tarnu.Views
import Tarnu.Testing
import "../../qml/Tracks"

// Pictures of three track rows at 24 px/s, for people to look at: a plain clip, a 2-pixel clip,
// a clip whose long file name is clipped and the recording clip; then, after the recording, a
// selected clip and the fade handles of a clip under the pointer. Nothing is asserted about the
// pixels.
Rectangle {
    id: scene

    width: 900
    height: 470
    color: "#23212b"

    TrackListViewModel {
        id: tracks

        project: Project
    }
    Column {
        id: rows

        y: 10
        width: scene.width

        Repeater {
            id: rowRepeater

            model: tracks

            Track {
                width: rows.width
                height: 150
            }
        }
    }

    TestCase {
        id: test

        function row(i) {
            return rowRepeater.itemAt(i);
        }
        function importFile(path, index, start) {
            const before = row(index).clipList.numberOfClips;
            Project.importAudioFile(ViewContext.urlFromLocalFile(path), index, start);
            tryVerify(() => row(index).clipList.numberOfClips === before + 1, 10000);
        }
        function importTone(seconds, index, start, name, amplitude) {
            importFile(Rig.makeTone(name + ".wav", seconds, amplitude), index, start);
        }
        function clipAt(rowIndex, start) {
            const repeater = findChild(row(rowIndex), "clipItems");
            for (let i = 0; i < repeater.count; ++i) {
                if (Math.abs(repeater.itemAt(i).clip.trackRegionStart - start) < 1e-6)
                    return repeater.itemAt(i);
            }
            return null;
        }

        name: "TrackRowsShots"
        when: windowShown

        function test_rows() {
            Rig.resetProject();
            Project.pixelsPerSecond = 24;
            Project.timelineVisableStart = 0;
            Project.timelineVisableEnd = scene.width / 24;
            tracks.addTrack(1);
            tracks.addTrack(2);
            tryCompare(rowRepeater, "count", 3);
            // Row 0: a plain clip, a selected one and a 2-pixel one; row 1: a long file name
            // and the clip the pointer is over; row 2 (armed) records.
            importFile(Rig.makeSpeech("interview-take-1.wav", "Welcome back to the show. Today we talk about rivers."), 0, 1.0);
            importTone(5.0, 0, 9.0, "room-tone", 0.05);
            importTone(0.05, 0, 16.0, "click", 0.9);
            importTone(4.0, 1, 2.0, "a-very-long-file-name-of-an-interview-recorded-in-the-field", 0.3);
            importTone(8.0, 1, 10.0, "music-bed", 1.0);
            tracks.armTrackForRecording(row(2).track.trackId);
            tryVerify(() => row(2).track.isArmedForRecording);
            Project.playheadPositionInSeconds = 4.0;
            Project.getRecordingDirectory();
            Project.startRecording();
            verify(Project.isRecording);
            for (let i = 0; i < 10; ++i) {
                Rig.render(0.5, 0.4 + 0.05 * i);
                Rig.ticks(2);
            }
            waitForRendering(scene);
            Rig.saveShot(scene, "rows-recording");
            Project.stopRecording();
            // The locks go with the poll's report of the stop.
            tryVerify(() => !findChild(row(0), "recordingLock").visible);

            // A recording start deselects every clip: the selection is made after it.
            const selected = clipAt(0, 9.0);
            mouseClick(selected, 30, 10);
            tryVerify(() => selected.clip.isSelected);
            const hovered = clipAt(1, 10.0);
            hovered.clip.adjustFadeIn(1.5);
            hovered.clip.adjustFadeOut(2.0);
            // Through the empty row below first: the pointer leaves the clip it clicked.
            mouseMove(scene, 600, 400);
            mouseMove(hovered, 100, 80);
            tryVerify(() => findChild(hovered, "fadeInHandle").visible);
            waitForRendering(scene);
            Rig.saveShot(scene, "rows-selection-fade-handles");
        }
    }
}
