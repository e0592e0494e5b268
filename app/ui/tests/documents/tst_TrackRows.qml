pragma ComponentBehavior: Bound

import QtQuick
import QtTest
import Tarnu.ViewModels
import Tarnu.Views
import Tarnu.Testing
import "../../qml/Tracks"

// The track row and its clips over the real project: clips imported from sox-made tones, every
// gesture read back through the clip lists, the track list and the project.
Item {
    id: scene

    width: 1300
    height: 470

    // Receives what the rows and clips let through (presses with Shift, Ctrl or Alt).
    MouseArea {
        id: under

        property int presses: 0

        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: under.presses += 1
    }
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
    SignalSpy {
        id: rowSelected

        signalName: "selected"
    }

    TestCase {
        id: test

        property int toneCount: 0
        property var spies: []

        // A spy that stops listening when the test ends (its target may outlive it).
        function spy(target, signalName) {
            const made = createTemporaryObject(signalSpy, test, { target: target, signalName: signalName });
            test.spies.push(made);
            return made;
        }

        function row(i) {
            return rowRepeater.itemAt(i);
        }
        function clipItems(rowIndex) {
            const repeater = findChild(row(rowIndex), "clipItems");
            const items = [];
            for (let i = 0; i < repeater.count; ++i)
                items.push(repeater.itemAt(i));
            return items;
        }
        // The clip item of row `rowIndex` that starts at `start` seconds.
        function clipAt(rowIndex, start) {
            const found = clipItems(rowIndex).find(item => Math.abs(item.clip.trackRegionStart - start) < 1e-6);
            verify(found !== undefined, "no clip at " + start + " s on row " + rowIndex);
            return found;
        }
        // A sox-made tone of `seconds` imported on row `index` at `start` seconds.
        function importTone(seconds, index, start, name) {
            const before = row(index).clipList.numberOfClips;
            test.toneCount += 1;
            const path = Rig.makeTone((name === undefined ? "tone" + test.toneCount : name) + ".wav", seconds, 0.5);
            Project.importAudioFile(ViewContext.urlFromLocalFile(path), index, start);
            tryVerify(() => row(index).clipList.numberOfClips === before + 1, 10000, "import on row " + index);
            return clipAt(index, start);
        }
        function threeRows() {
            tracks.addTrack(1);
            tracks.addTrack(2);
            tryCompare(rowRepeater, "count", 3);
        }
        // Scene coordinates of a point of an item.
        function at(item, x, y) {
            return item.mapToItem(scene, x, y);
        }
        function colourAt(item, x, y) {
            const p = at(item, x, y);
            return grabImage(scene).pixel(Math.floor(p.x), Math.floor(p.y));
        }
        function compareColour(actual, expected, what) {
            verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected);
        }
        function press(item, x, y, modifiers) {
            const p = at(item, x, y);
            mousePress(scene, p.x, p.y, Qt.LeftButton, modifiers === undefined ? Qt.NoModifier : modifiers);
        }
        function click(item, x, y, button) {
            const p = at(item, x, y);
            mouseClick(scene, p.x, p.y, button === undefined ? Qt.LeftButton : button);
        }
        // A left-button drag from a point of an item by (dx, dy), in steps, with the scene's
        // coordinates fixed while the item moves. `during` runs before the release.
        function drag(item, x, y, dx, dy, during) {
            const p = at(item, x, y);
            mousePress(scene, p.x, p.y);
            const steps = 4;
            for (let i = 1; i <= steps; ++i)
                mouseMove(scene, p.x + dx * i / steps, p.y + dy * i / steps, -1, Qt.LeftButton);
            if (during !== undefined)
                during();
            mouseRelease(scene, p.x + dx, p.y + dy);
        }
        function menuEntry(menu, text) {
            for (let i = 0; i < menu.count; ++i) {
                const entry = menu.itemAt(i);
                if (entry.text === text)
                    return entry;
            }
            fail("no menu entry " + text);
        }
        // Closes the menu if it is open (an entry's trigger closes it already).
        function closeMenu(menu) {
            if (menu === null)
                return;
            menu.close();
            tryCompare(menu, "visible", false);
        }
        function showRange(pixelsPerSecond) {
            Project.pixelsPerSecond = pixelsPerSecond;
            Project.timelineVisableStart = 0;
            Project.timelineVisableEnd = scene.width / pixelsPerSecond;
        }
        function startRecording() {
            Project.getRecordingDirectory();
            Project.startRecording();
            verify(Project.isRecording, "the recording started");
        }

        name: "TrackRows"
        when: windowShown

        function init() {
            // The scale first: the items of the last test's clips wait for deletion, and their
            // clips are gone with the new document.
            showRange(24);
            Rig.resetProject();
            Project.playheadPositionInSeconds = 0;
            tryCompare(rowRepeater, "count", 1);
            under.presses = 0;
            rowSelected.clear();
        }
        function cleanup() {
            for (const made of test.spies)
                made.target = null;
            test.spies = [];
            if (Project.isRecording)
                Project.stopRecording();
        }

        function test_geometryAndFills() {
            const tiny = importTone(0.05, 0, 1.0);
            compare(tiny.width, 2);
            const plain = importTone(4.0, 0, 3.0);
            compare(plain.x, 72);
            compare(plain.width, 96);
            compare(plain.y, 4);
            compare(plain.height, 142);
            compare(plain.z, 0);
            compareColour(colourAt(plain, 80, 10), "#5063e7", "plain fill");
            // The pixel left free at the right end shows the row.
            verify(!Qt.colorEqual(colourAt(plain, 95, 10), "#5063e7"), "no gap at the right end");

            click(plain, 60, 10);
            tryVerify(() => plain.clip.isSelected);
            compareColour(colourAt(plain, 80, 10), "#43ae64", "selected fill");
            compareColour(colourAt(plain, 80, 0), "#b5dbc1", "selected border, top");
            compareColour(colourAt(plain, 0, 60), "#b5dbc1", "selected border, left");
            compare(plain.z, 1);

            startRecording();
            Rig.render(1.0, 0.5);
            Rig.ticks(2);
            const recording = clipItems(0).find(item => item.clip.isRecording);
            verify(recording !== undefined, "a recording clip");
            tryVerify(() => recording.width >= 20, 5000, "the recording clip grows");
            compare(recording.z, 1);
            compareColour(colourAt(recording, recording.width - 4, 10), "#e85858", "recording fill");
        }

        function test_bodyPressMovesThePlayhead() {
            const clip = importTone(4.0, 0, 3.0);
            rowSelected.target = row(0);
            click(clip, 30, 80);
            fuzzyCompare(Project.playheadPositionInSeconds, (72 + 30) / 24, 1e-9);
            compare(rowSelected.count, 1);
            compare(under.presses, 0);
            verify(!clip.clip.isSelected, "a body press does not select");
        }

        function test_modifierPressesGoToTheTrackArea_data() {
            return [
                { tag: "body, Shift", y: 80, modifiers: Qt.ShiftModifier },
                { tag: "body, Ctrl", y: 80, modifiers: Qt.ControlModifier },
                { tag: "header, Shift", y: 10, modifiers: Qt.ShiftModifier },
                { tag: "header, Ctrl", y: 10, modifiers: Qt.ControlModifier },
            ];
        }
        function test_modifierPressesGoToTheTrackArea(data) {
            const clip = importTone(4.0, 0, 3.0);
            Project.playheadPositionInSeconds = 1.0;
            press(clip, 30, data.y, data.modifiers);
            compare(under.presses, 1);
            mouseRelease(scene, 1, 1);
            compare(Project.playheadPositionInSeconds, 1.0);
            verify(!clip.clip.isSelected);
        }

        function test_headerDragMovesTheSelectedClips() {
            threeRows();
            importTone(2.0, 0, 3.0);
            importTone(2.0, 0, 8.0);
            tracks.selectClips(0, 0, 0, -1, SelectionStyle.Mono);
            tryVerify(() => clipItems(0).every(item => item.clip.isSelected));
            const a = clipAt(0, 3.0);
            const b = clipAt(0, 8.0);
            let during = null;
            drag(a, 20, 10, 48, 0, () => {
                during = { a: a.offsetAtStartInSeconds, b: b.offsetAtStartInSeconds, bEnd: b.offsetAtEndInSeconds };
            });
            fuzzyCompare(during.a, 2.0, 1e-9);
            fuzzyCompare(during.b, 2.0, 1e-9);
            fuzzyCompare(during.bEnd, 2.0, 1e-9);
            tryVerify(() => row(0).clipList.numberOfClips === 2);
            fuzzyCompare(clipItems(0)[0].clip.trackRegionStart, 5.0, 1e-9);
            fuzzyCompare(clipItems(0)[1].clip.trackRegionStart, 10.0, 1e-9);
            for (const item of clipItems(0)) {
                compare(item.offsetAtStartInSeconds, 0);
                compare(item.offsetAtEndInSeconds, 0);
                compare(item.offsetIndex, 0);
            }
            // One undo step puts both back.
            Project.undo();
            tryVerify(() => row(0).clipList.numberOfClips === 2 && Math.abs(clipItems(0)[0].clip.trackRegionStart - 3.0) < 1e-9);
            fuzzyCompare(clipItems(0)[1].clip.trackRegionStart, 8.0, 1e-9);
        }

        function test_headerDragBelowMovesToTheNextRow() {
            threeRows();
            const a = importTone(2.0, 0, 3.0);
            click(a, 20, 10);
            tryVerify(() => a.clip.isSelected);
            let during = null;
            const downs = spy(row(0), "clipDown");
            drag(a, 20, 10, 0, 150, () => {
                during = { index: a.offsetIndex, y: a.y };
            });
            compare(during.index, 1);
            compare(during.y, 4 + 150);
            verify(downs.signalArguments.some(args => args[0] === true), "clipDown(true) while below the row");
            compare(downs.signalArguments[downs.count - 1][0], false);
            tryVerify(() => row(1).clipList.numberOfClips === 1);
            compare(row(0).clipList.numberOfClips, 0);
            fuzzyCompare(clipItems(1)[0].clip.trackRegionStart, 3.0, 1e-9);
            compare(clipItems(1)[0].offsetIndex, 0);
        }

        function test_trim_data() {
            // A clip of `seconds` placed at `place` s, first trimmed through the list by
            // `before` (seconds off each end). At 24 px/s a pixel is 1/24 s; at 24000 px/s the
            // left edge can come within 0.0005 s of the right one.
            return [
                { tag: "left edge past the source start", pps: 24, seconds: 2, place: 2, before: [0.5, 0], edge: "left", dx: -48,
                  start: 2.0, end: 4.0, sourceStart: 0 },
                { tag: "left edge past the right edge", pps: 24, seconds: 1, place: 2, before: [0, 0], edge: "left", dx: 48,
                  start: 2.9995, end: 3.0, sourceStart: 0.9995 },
                { tag: "left edge within 0.0005 s of the right edge", pps: 24000, seconds: 0.04, place: 0.005, before: [0, 0],
                  edge: "left", dx: 955, start: 0.0445, end: 0.045, sourceStart: 0.0395 },
                { tag: "right edge past the source end", pps: 24, seconds: 2, place: 2, before: [0, 0.5], edge: "right", dx: 48,
                  start: 2.0, end: 4.0, sourceStart: 0 },
                { tag: "right edge past the left edge", pps: 24, seconds: 1, place: 2, before: [0, 0], edge: "right", dx: -48,
                  start: 2.0, end: 2.0005, sourceStart: 0 },
            ];
        }
        function test_trim(data) {
            showRange(data.pps);
            let clip = importTone(data.seconds, 0, data.place);
            if (data.before[0] !== 0 || data.before[1] !== 0) {
                const start = data.place + data.before[0];
                row(0).clipList.adjustClipRegion(clip.clip.clipId, start, data.place + data.seconds - data.before[1]);
                tryVerify(() => clipItems(0).length === 1 && Math.abs(clipItems(0)[0].clip.trackRegionStart - start) < 1e-9);
                clip = clipItems(0)[0];
            }
            const x = data.edge === "left" ? 1 : clip.width - 3;
            let during = null;
            drag(clip, x, 10, data.dx, 0, () => {
                during = { resizing: clip.resizing, selected: clip.clip.isSelected };
            });
            verify(during.resizing, "the waveform is in resize mode during the drag");
            verify(during.selected, "the drag selected the clip");
            tryVerify(() => clipItems(0).length === 1 && Math.abs(clipItems(0)[0].clip.trackRegionEnd - data.end) < 1e-9
                      && Math.abs(clipItems(0)[0].clip.trackRegionStart - data.start) < 1e-9, 2000,
                      "the clip spans " + data.start + " to " + data.end);
            const after = clipItems(0)[0];
            fuzzyCompare(after.clip.sourceRegionStart, data.sourceStart, 1e-9);
            compare(after.offsetAtStartInSeconds, 0);
            compare(after.offsetAtEndInSeconds, 0);
        }

        function test_fades() {
            const clip = importTone(4.0, 0, 2.0);
            const fadeIn = findChild(clip, "fadeInHandle");
            const fadeOut = findChild(clip, "fadeOutHandle");
            const over = at(clip, 50, 80);
            const away = at(clip, 50, 170);
            // The handles show while the pointer is over the clip.
            verify(!fadeIn.visible && !fadeOut.visible, "no handles before the pointer comes");
            mouseMove(scene, over.x, over.y);
            verify(fadeIn.visible && fadeOut.visible);
            mouseMove(scene, away.x, away.y);
            verify(!fadeIn.visible && !fadeOut.visible, "no handles after the pointer left");
            // Nor after a click on the clip and the pointer leaving it.
            click(clip, 30, 10);
            mouseMove(scene, away.x, away.y);
            verify(!fadeIn.visible && !fadeOut.visible, "no handles after a click and the pointer left");
            // Left of the clip's start: no fade.
            mouseMove(scene, over.x, over.y);
            drag(fadeIn, 2, 2, -30, 0);
            tryCompare(clip.clip, "fadeInDuration", 0);

            // Without a fade-out the handle sits at the body's end (95 - 8, whole pixels);
            // pressed 2 px into it and dragged 24 px left, the pointer gives a fade of 1 s.
            clip.clip.adjustFadeOut(0);
            mouseMove(scene, away.x, away.y);
            mouseMove(scene, over.x, over.y);
            compare(fadeOut.x, 87);
            verify(fadeOut.visible);
            drag(fadeOut, 2, 2, -24, 0);
            fuzzyCompare(clip.clip.fadeOutDuration, 1.0, 1e-9);
            compare(clip.shownFadeOut(), clip.clip.fadeOutDuration, "no offset left after the release");

            clip.openMenu(10, 10);
            tryCompare(clip.menu, "opened", true);
            menuEntry(clip.menu, "Reset Fade In").triggered();
            compare(clip.clip.fadeInDuration, 0.003);
            closeMenu(clip.menu);
        }

        function test_splitEntry_data() {
            return [
                { tag: "at the start", playhead: 2.0, enabled: false },
                { tag: "at the end", playhead: 6.0, enabled: false },
                { tag: "inside", playhead: 3.5, enabled: true },
            ];
        }
        function test_splitEntry(data) {
            const clip = importTone(4.0, 0, 2.0);
            Project.playheadPositionInSeconds = data.playhead;
            clip.openMenu(10, 10);
            tryCompare(clip.menu, "opened", true);
            const split = menuEntry(clip.menu, "Split Clip at Playhead");
            compare(split.enabled, data.enabled);
            if (!data.enabled) {
                closeMenu(clip.menu);
                return;
            }
            mouseClick(split);
            tryVerify(() => row(0).clipList.numberOfClips === 2);
            fuzzyCompare(clipItems(0)[0].clip.trackRegionEnd, 3.5, 1e-9);
            fuzzyCompare(clipItems(0)[1].clip.trackRegionStart, 3.5, 1e-9);
        }

        function test_menusAndRecording() {
            const clip = importTone(4.0, 0, 2.0);
            row(0).openMenu(400, 60);
            tryCompare(row(0).menu, "opened", true);
            const paste = menuEntry(row(0).menu, "Paste Clips at Playhead");
            verify(!paste.enabled, "nothing to paste");
            closeMenu(row(0).menu);

            click(clip, 20, 10);
            tryVerify(() => clip.clip.isSelected);
            Project.copySelectedClips();
            verify(Project.canPaste);
            row(0).openMenu(400, 60);
            tryCompare(row(0).menu, "opened", true);
            verify(paste.enabled, "a copy can be pasted");
            verify(row(0).menu.enabled);
            closeMenu(row(0).menu);

            startRecording();
            Rig.render(0.5, 0.5);
            Rig.ticks(2);
            verify(!row(0).menu.enabled, "the row menu while recording");
            verify(!paste.enabled, "no paste while recording");
            const recording = clipItems(0).find(item => item.clip.isRecording);
            verify(recording !== undefined);
            recording.openMenu(5, 5);
            verify(!recording.menu.enabled, "the recording clip's menu");
            closeMenu(recording.menu);
        }

        function test_marqueePreview_data() {
            // Clip A (selected) spans 2 to 4 s on row 0, clip B (not selected) 5 to 7 s.
            return [
                { tag: "row outside", rows: [1, 2], times: [0, 10], style: SelectionStyle.Mono, a: true, b: false },
                { tag: "times only touching", rows: [0, 0], times: [4, 5], style: SelectionStyle.Mono, a: true, b: false },
                { tag: "Empty", rows: [0, 0], times: [3, 6], style: SelectionStyle.Empty, a: true, b: false },
                { tag: "Mono", rows: [0, 0], times: [3, 6], style: SelectionStyle.Mono, a: true, b: true },
                { tag: "Union", rows: [0, 1], times: [3, 6], style: SelectionStyle.Union, a: true, b: true },
                { tag: "Toggle", rows: [0, 0], times: [3, 6], style: SelectionStyle.Toggle, a: false, b: true },
                { tag: "Toggle, row range ending here", rows: [-1, 0], times: [0, 100], style: SelectionStyle.Toggle, a: false, b: true },
            ];
        }
        function test_marqueePreview(data) {
            importTone(2.0, 0, 2.0);
            importTone(2.0, 0, 5.0);
            const a = clipAt(0, 2.0);
            const b = clipAt(0, 5.0);
            click(a, 20, 10);
            tryVerify(() => a.clip.isSelected && !b.clip.isSelected);
            Project.marqueeChanged(data.rows[0], data.rows[1], data.times[0], data.times[1], data.style);
            compare(a.highlighted, data.a, "clip A");
            compare(b.highlighted, data.b, "clip B");
            compareColour(colourAt(b, 30, 10), data.b ? "#43ae64" : "#5063e7", "clip B's fill");
            // The marquee's end returns every preview to Empty.
            Project.marqueeChanged(0, 0, 0, 0, SelectionStyle.Empty);
            compare(a.selectionStyle, SelectionStyle.Empty);
            compare(b.selectionStyle, SelectionStyle.Empty);
            verify(a.highlighted && !b.highlighted);
        }

        function test_cutAtPlayhead() {
            threeRows();
            importTone(2.0, 0, 2.0); // A, selected below
            importTone(2.0, 0, 5.0); // B
            importTone(3.0, 1, 3.0); // C
            importTone(1.5, 2, 4.0); // D, ends on the second playhead
            const a = clipAt(0, 2.0);
            click(a, 20, 10);
            tryVerify(() => a.clip.isSelected);
            // Only the selected clips: A, not C.
            Project.playheadPositionInSeconds = 3.5;
            Project.selectedClipsCutAtPlayhead(true);
            tryVerify(() => row(0).clipList.numberOfClips === 3);
            fuzzyCompare(clipItems(0)[0].clip.trackRegionEnd, 3.5, 1e-9);
            compare(row(1).clipList.numberOfClips, 1);
            // Every clip strictly containing the playhead: B and C, not D, which ends there.
            Project.playheadPositionInSeconds = 5.5;
            Project.selectedClipsCutAtPlayhead(false);
            tryVerify(() => row(0).clipList.numberOfClips === 4 && row(1).clipList.numberOfClips === 2);
            compare(row(2).clipList.numberOfClips, 1);
            fuzzyCompare(clipItems(1)[1].clip.trackRegionStart, 5.5, 1e-9);
        }

        function test_recordingResetsAndLock() {
            threeRows();
            const clip = importTone(4.0, 1, 2.0);
            const spies = [];
            for (let i = 0; i < 3; ++i)
                spies.push(spy(row(i).clipList, "modelReset"));
            startRecording();
            for (let i = 0; i < 3; ++i)
                compare(spies[i].count, 1, "row " + i + " at the start");
            Rig.render(0.5, 0.5);
            Rig.ticks(3);
            for (let i = 0; i < 3; ++i) {
                const lock = findChild(row(i), "recordingLock");
                verify(lock.visible, "row " + i + " is locked");
                compare(lock.cursorShape, Qt.ForbiddenCursor);
            }
            // The locks take every press: nothing reaches the rows, the clips or the area below.
            rowSelected.target = row(1);
            click(clip, 30, 80);
            click(clip, 30, 10, Qt.RightButton);
            click(row(2), 600, 60);
            compare(rowSelected.count, 0);
            compare(under.presses, 0);
            verify(clip.menu === null, "no clip menu opened");
            for (let i = 0; i < 3; ++i)
                compare(spies[i].count, 1, "row " + i + " while recording");
            Project.stopRecording();
            compare(spies[0].count, 2, "the armed row at the stop");
            compare(spies[1].count, 1);
            compare(spies[2].count, 1);
            tryVerify(() => !findChild(row(0), "recordingLock").visible);
        }

        function test_waveformNarrowedToTheVisibleRange() {
            importTone(4.0, 0, 2.0);
            importTone(6.0, 0, 8.0);
            const outside = clipAt(0, 2.0);
            const straddling = clipAt(0, 8.0);
            Project.timelineVisableStart = 10;
            Project.timelineVisableEnd = 60;
            verify(findChild(outside, "waveform") === null, "nothing painted for a clip out of view");
            verify(!outside.visible, "a clip out of view is hidden");
            verify(straddling.visible, "a clip partly in view is shown");
            const view = findChild(straddling, "waveform");
            fuzzyCompare(view.x, (10 - 8) * 24, 1e-9);
            fuzzyCompare(view.width, (14 - 10) * 24, 1e-9);
            fuzzyCompare(view.sourceRegionStart, 2.0, 1e-9);
            fuzzyCompare(view.sourceRegionEnd, 6.0, 1e-9);
            fuzzyCompare(view.fullSourceRegionStart, 0, 1e-9);
            fuzzyCompare(view.fullSourceRegionEnd, 6.0, 1e-9);
            // The visible end inside the clip.
            Project.timelineVisableEnd = 12;
            fuzzyCompare(view.width, (12 - 10) * 24, 1e-9);
        }
    }
    Component {
        id: signalSpy

        SignalSpy {}
    }
}
