pragma ComponentBehavior: Bound

import QtQuick
import QtTest
import Tarnu.ViewModels
import Tarnu.Views
import Tarnu.Testing
import "../../qml/Tracks"
import "../../qml/Tracks/TimelineRules.js" as TimelineRules

// The track area over the real project: clips imported from sox-made tones, chapters through the
// real chapter list, the effects window over the real catalog. The area fills the scene: the
// timeline is 1280 wide (x 360..1640), the rows' viewport 624 high (y 80..704), the master lane
// at 704 and the mini-map at 854.
Item {
    id: scene

    width: 1640
    height: 900

    TracksArea {
        id: area

        anchors.fill: parent
    }

    TestCase {
        id: test

        readonly property real timelineLeft: TimelineRules.headerColumnWidth
        readonly property real rowsTop: TimelineRules.headerBarHeight
        property int toneCount: 0
        property var spies: []

        // A spy that stops listening when the test ends.
        function spy(target, signalName) {
            const made = createTemporaryObject(signalSpy, test, { target: target, signalName: signalName });
            test.spies.push(made);
            return made;
        }
        function row(i) {
            return area.rowList.row(i);
        }
        function header(i) {
            return area.headerList.header(i);
        }
        function clipItems(rowIndex) {
            return row(rowIndex).clipItems();
        }
        function clipAt(rowIndex, start) {
            const found = clipItems(rowIndex).find(item => Math.abs(item.clip.trackRegionStart - start) < 1e-6);
            verify(found !== undefined, "no clip at " + start + " s on row " + rowIndex);
            return found;
        }
        // The clips of a row as [start, end] pairs, by start.
        function spans(rowIndex) {
            return clipItems(rowIndex).map(item => [item.clip.trackRegionStart, item.clip.trackRegionEnd]).sort((a, b) => a[0] - b[0]);
        }
        function selectedStarts(rowIndex) {
            return clipItems(rowIndex).filter(item => item.clip.isSelected).map(item => item.clip.trackRegionStart).sort((a, b) => a - b);
        }
        // A sox-made tone of `seconds` imported on row `index` at `start` seconds.
        function importTone(seconds, index, start, amplitude) {
            const before = row(index).clipList.numberOfClips;
            test.toneCount += 1;
            const path = Rig.makeTone("tone" + test.toneCount + ".wav", seconds, amplitude === undefined ? 0.5 : amplitude);
            Project.importAudioFile(ViewContext.urlFromLocalFile(path), index, start);
            tryVerify(() => row(index).clipList.numberOfClips === before + 1, 10000, "import on row " + index);
            return clipAt(index, start);
        }
        // A clip far right, so that the content is 106 s (2544 px at 24 px/s) wide.
        function widen() {
            importTone(1.0, 0, 100);
            fuzzyCompare(Project.endOfProjectInSeconds, 106, 1e-9);
        }
        function addRows(count) {
            for (let i = 0; i < count; ++i)
                area.trackList.addTrack(area.trackList.numberOfTracks);
        }
        // Scene x of content x, and scene y of content y.
        function sceneX(contentX) {
            return test.timelineLeft + contentX - area.contentX;
        }
        function sceneY(contentY) {
            return test.rowsTop + contentY - area.contentY;
        }
        function startRecording() {
            Project.getRecordingDirectory();
            Project.startRecording();
            verify(Project.isRecording, "the recording started");
        }
        function activateWindow() {
            scene.Window.window.requestActivate();
            tryCompare(scene.Window.window, "active", true);
        }
        function pixel(x, y) {
            return grabImage(scene).pixel(Math.floor(x), Math.floor(y));
        }
        function compareColour(actual, expected, what) {
            verify(Qt.colorEqual(actual, expected), what + ": " + actual + " is not " + expected);
        }
        // A left-button drag in the scene from (x0, y0) to (x1, y1) in four moves.
        function dragScene(x0, y0, x1, y1, modifiers) {
            mousePress(scene, x0, y0, Qt.LeftButton, modifiers);
            for (let i = 1; i <= 4; ++i)
                mouseMove(scene, x0 + (x1 - x0) * i / 4, y0 + (y1 - y0) * i / 4, -1, Qt.LeftButton, modifiers);
            mouseRelease(scene, x1, y1, Qt.LeftButton, modifiers);
        }
        function menuEntry(menu, text) {
            for (let i = 0; i < menu.count; ++i) {
                const entry = menu.itemAt(i);
                if (entry.text === text)
                    return entry;
            }
            fail("no menu entry " + text);
        }
        // A region over content x0..x1 and y0..y1, dragged with Alt and released.
        function makeRegion(x0, y0, x1, y1) {
            dragScene(sceneX(x0), sceneY(y0), sceneX(x1), sceneY(y1), Qt.AltModifier);
            verify(Project.selectionRegionOn, "the region is on");
        }
        function regionCommand(text) {
            const region = findChild(area, "region");
            mouseClick(region, region.width / 2, region.height / 2, Qt.RightButton);
            tryVerify(() => area.regionMenu.opened);
            const entry = menuEntry(area.regionMenu, text);
            mouseClick(entry);
            tryVerify(() => !area.regionMenu.visible);
        }
        function slotPart(strip, slot, name) {
            return findChild(findChild(findChild(strip, "pluginSlots"), "fxSlot" + slot), name);
        }
        function effectRow(name) {
            const view = findChild(area.effectsWindow.contentItem, "pluginListView");
            tryVerify(() => area.effectsWindow.active && view.height > 0, 5000, "the effects window is shown");
            for (let i = 0; i < view.count; ++i) {
                view.positionViewAtIndex(i, ListView.Contain);
                const item = view.itemAtIndex(i);
                if (item !== null && findChild(item, "nameText").text === name)
                    return findChild(item, "rowBody");
            }
            fail("no effect " + name);
        }

        name: "TracksArea"
        when: windowShown

        function init() {
            if (Project.isPlaying)
                Project.stopPlayback();
            Rig.resetProject();
            tryCompare(area.trackList, "numberOfTracks", 1);
            if (Project.playheadFollowModeOn)
                Project.togglePlayheadFollowModeOn();
            area.resetZoomLevel();
            area.scrollHorizontal(0);
            area.scrollVertical(0);
            Project.playheadPositionInSeconds = 0;
            compare(area.viewWidth, 1280);
            compare(area.viewHeight, 624);
        }
        function cleanup() {
            for (const made of test.spies)
                made.target = null;
            test.spies = [];
            if (Project.isRecording)
                Project.stopRecording();
            if (Project.isPlaying)
                Project.stopPlayback();
            area.regionMenu.close();
            area.effectsWindow.close();
            Rig.ticks(1);
        }

        // ---- frame, reporting, zoom and scrolling

        function test_visibleRangeIsReported() {
            widen();
            area.scrollHorizontal(480);
            compare(area.contentX, 480);
            fuzzyCompare(Project.timelineVisableStart, 20, 1e-9);
            fuzzyCompare(Project.timelineVisableEnd, 20 + 1280 / 24, 1e-9);
            fuzzyCompare(Project.projectViewportWidthInSeconds, 1280 / 24, 1e-9);
            // The header bar's chapter strip and the ruler follow the offset.
            compare(area.headerBar.chapterStrip.x, -480);
            compare(area.headerBar.chapterStrip.width, 2544);
            compare(area.ruler.offsetX, 480);
            fuzzyCompare(area.ruler.visibleStart, 20, 1e-9);

            // A zoom changes all three.
            area.changeZoomLevel(0.5, 30);
            const scale = Project.pixelsPerSecond;
            fuzzyCompare(scale, 24 * Math.SQRT2, 1e-4);
            fuzzyCompare(Project.projectViewportWidthInSeconds, 1280 / scale, 1e-9);
            fuzzyCompare(Project.timelineVisableStart, area.contentX / scale, 1e-9);
            fuzzyCompare(Project.timelineVisableEnd, area.contentX / scale + 1280 / scale, 1e-9);
            compare(area.ruler.pixelsPerSecond, scale);

            // A scale written elsewhere (a load re-reads it) recomputes them as well.
            Project.pixelsPerSecond = 48;
            fuzzyCompare(Project.projectViewportWidthInSeconds, 1280 / 48, 1e-9);
            fuzzyCompare(Project.timelineVisableStart, area.contentX / 48, 1e-9);
            fuzzyCompare(Project.timelineVisableEnd, (area.contentX + 1280) / 48, 1e-9);

            // The project's end is only read: reporting never grows it.
            fuzzyCompare(Project.endOfProjectInSeconds, 106, 1e-9);
        }

        function test_zoomLimitsAndReset() {
            widen();
            for (let i = 0; i < 40; ++i)
                area.changeZoomLevel(0.5);
            compare(Project.pixelsPerSecond, 24000);
            compare(area.zoomValue, area.zoomValueMax);
            area.changeZoomLevel(0.5);
            compare(Project.pixelsPerSecond, 24000);
            for (let i = 0; i < 40; ++i)
                area.changeZoomLevel(-0.5);
            compare(Project.pixelsPerSecond, 0.25);
            compare(area.zoomValue, area.zoomValueMin);

            // The reset: 24 px/s with the playhead in the view's middle.
            Project.playheadPositionInSeconds = 50;
            area.resetZoomLevel();
            compare(Project.pixelsPerSecond, 24);
            compare(area.contentX, 50 * 24 - 640);
            compare(area.playhead.lineX, 640);
        }

        function test_ctrlWheelKeepsTheTimeUnderThePointer() {
            widen();
            area.scrollHorizontal(300);
            const x = 500;
            const under = (300 + x) / 24;
            // Away from the user: zoom in.
            mouseWheel(scene, test.timelineLeft + x, 300, 0, 120, Qt.NoButton, Qt.ControlModifier);
            fuzzyCompare(Project.pixelsPerSecond / 24, Math.pow(2, 0.1), 1e-6);
            fuzzyCompare((area.contentX + x) / Project.pixelsPerSecond, under, 1 / Project.pixelsPerSecond);
            // Towards the user: zoom out, back to the same point.
            const scale = Project.pixelsPerSecond;
            mouseWheel(scene, test.timelineLeft + x, 300, 0, -120, Qt.NoButton, Qt.ControlModifier);
            fuzzyCompare(scale / Project.pixelsPerSecond, Math.pow(2, 0.1), 1e-6);
            fuzzyCompare((area.contentX + x) / Project.pixelsPerSecond, under, 1 / Project.pixelsPerSecond);
        }

        function test_wheelScrolls_data() {
            return [
                { tag: "no modifier: down and right", modifiers: Qt.NoModifier, dx: -80, dy: -120, x: 20, y: 30 },
                { tag: "Shift: the vertical delta scrolls horizontally", modifiers: Qt.ShiftModifier, dx: 0, dy: -120, x: 30, y: 0 },
                { tag: "Shift, horizontal only", modifiers: Qt.ShiftModifier, dx: -80, dy: 0, x: 20, y: 0 },
                { tag: "up and left stop at 0", modifiers: Qt.NoModifier, dx: 400, dy: 400, x: 0, y: 0 }
            ];
        }
        function test_wheelScrolls(data) {
            widen();
            addRows(7);
            mouseWheel(scene, 800, 300, data.dx, data.dy, Qt.NoButton, data.modifiers);
            compare(area.contentX, data.x);
            compare(area.contentY, data.y);
            // The header column and the rows move together.
            compare(area.headerList.mapToItem(scene, 0, 0).y, test.rowsTop - data.y);
            compare(area.rowList.mapToItem(scene, 0, 0).y, test.rowsTop - data.y);
        }

        // Fewer rows than fit: no vertical offset, and the rows stay at the top (also when
        // asked to scroll); the content narrower than the view has no horizontal offset.
        function test_fewRowsNeverShift() {
            addRows(1);
            area.scrollVertical(100);
            compare(area.contentY, 0);
            mouseWheel(scene, 800, 300, 0, -120);
            compare(area.contentY, 0);
            compare(row(1).mapToItem(scene, 0, 0).y, test.rowsTop + 150);
            compare(header(1).mapToItem(scene, 0, 0).y, test.rowsTop + 150);
            area.scrollHorizontal(300);
            compare(area.contentX, 0);

            // Scrolled to the bottom of 16 rows, then rows deleted: the offset comes back.
            addRows(14);
            area.scrollVertical(10000);
            compare(area.contentY, 16 * 150 - 624);
            for (let i = 0; i < 14; ++i)
                area.trackList.deleteTrack(area.trackList.numberOfTracks - 1);
            compare(area.contentY, 0);
            compare(row(0).mapToItem(scene, 0, 0).y, test.rowsTop);
        }

        // Rows below the viewport and clips outside the visible range are hidden.
        function test_offscreenRowsAndClipsHidden() {
            addRows(7);
            importTone(2.0, 0, 2.0);
            importTone(1.0, 0, 100);
            importTone(1.0, 6, 100);
            // (An import remakes the row's clip items.)
            const near = clipAt(0, 2.0);
            const far = clipAt(0, 100);
            const below = clipAt(6, 100);
            verify(near.visible);
            verify(!far.visible, "a clip right of the view");
            verify(row(4).visible, "the row partly in view");
            verify(!row(5).visible, "the row below the view");
            verify(header(4).visible);
            verify(!header(5).visible);
            area.scrollHorizontal(2544);
            verify(!near.visible, "a clip left of the view");
            verify(far.visible);
            // A hidden row's clips keep the range of the time the row was last seen; shown
            // again, the row hands them the current one.
            fuzzyCompare(below.visibleRangeStart, 0, 1e-9);
            area.scrollVertical(300);
            verify(!row(1).visible, "the row ending at the view's top");
            verify(row(2).visible);
            verify(row(6).visible);
            fuzzyCompare(below.visibleRangeStart, Project.timelineVisableStart, 1e-9);
            fuzzyCompare(below.visibleRangeEnd, Project.timelineVisableEnd, 1e-9);
            verify(below.visible, "the clip of a row scrolled into view");
            verify(!row(7).visible);
            verify(!header(1).visible);
            verify(header(6).visible);
        }

        // ---- seeks

        function test_seeks() {
            widen();
            area.scrollHorizontal(300);
            Project.seekToEnd();
            fuzzyCompare(Project.playheadPositionInSeconds, 2543 / 24, 1e-9);
            compare(area.contentX, 2544 - 1280);
            Project.seekToStart();
            compare(Project.playheadPositionInSeconds, 0);
            compare(area.contentX, 0);

            // While recording neither moves anything.
            Project.playheadPositionInSeconds = 10;
            area.scrollHorizontal(300);
            startRecording();
            Project.seekToEnd();
            compare(area.contentX, 300);
            fuzzyCompare(Project.playheadPositionInSeconds, 10, 1e-9);
            Project.seekToStart();
            compare(area.contentX, 300);
            fuzzyCompare(Project.playheadPositionInSeconds, 10, 1e-9);
        }

        // ---- presses, marquee and region

        function test_backgroundPressMovesThePlayheadAndDeselects() {
            const clip = importTone(4.0, 0, 2.0);
            area.trackList.selectClips(0, 0, 3, 4, SelectionStyle.Mono);
            verify(clip.clip.isSelected);
            const chapters = findChild(area.headerBar.chapterStrip, "chapters");
            chapters.addChapterAt(30);
            compare(chapters.numberOfChapters, 1);
            const flag = findChild(area.headerBar.chapterStrip, "chapterFlag");
            mouseClick(flag, 5, flag.height / 2);
            tryVerify(() => Project.hasSelectedChapters);
            // Row 0, 10 s: right of the clip.
            mouseClick(scene, sceneX(240), sceneY(75));
            verify(!clip.clip.isSelected);
            verify(!Project.hasSelectedChapters);
            fuzzyCompare(Project.playheadPositionInSeconds, 10, 1e-9);
            // Below the rows, and with Shift: the playhead moves, nothing is deselected.
            area.trackList.selectClips(0, 0, 3, 4, SelectionStyle.Mono);
            mouseClick(scene, sceneX(480), sceneY(400), Qt.LeftButton, Qt.ShiftModifier);
            fuzzyCompare(Project.playheadPositionInSeconds, 20, 1e-9);
            verify(clip.clip.isSelected);
        }

        function test_marqueeTogglesTheClipsItTouches() {
            addRows(2);
            importTone(4.0, 0, 2.0);
            importTone(4.0, 1, 3.0);
            importTone(4.0, 1, 20.0);
            importTone(4.0, 2, 3.0);
            area.trackList.selectClips(0, 0, 2.5, 2.6, SelectionStyle.Mono);
            area.trackList.selectClips(1, 1, 21, 21.5, SelectionStyle.Union);
            compare(selectedStarts(0), [2]);
            compare(selectedStarts(1), [20]);
            const marquee = findChild(area, "marquee");
            const changes = spy(Project, "marqueeChanged");

            // From 1 s on row 0 to 10 s on row 1, with Ctrl.
            mousePress(scene, sceneX(24), sceneY(20), Qt.LeftButton, Qt.ControlModifier);
            changes.clear();
            for (let i = 1; i <= 4; ++i)
                mouseMove(scene, sceneX(24 + 216 * i / 4), sceneY(20 + 205 * i / 4), -1, Qt.LeftButton, Qt.ControlModifier);
            compare(changes.count, 4);
            for (let i = 0; i < 4; ++i)
                compare(changes.signalArguments[i][4], SelectionStyle.Toggle);
            compare(Array.from(changes.signalArguments[3]).slice(0, 4), [0, 1, 1, 10]);
            verify(marquee.visible);
            compare([marquee.x, marquee.y, marquee.width, marquee.height], [24, 20, 216, 205]);
            mouseRelease(scene, sceneX(240), sceneY(225), Qt.LeftButton, Qt.ControlModifier);

            compare(selectedStarts(0), [], "the selected clip it touched is deselected");
            compare(selectedStarts(1), [3, 20], "the clip it touched is selected, the other kept");
            compare(selectedStarts(2), [], "the row below is untouched");
            verify(!marquee.visible);
            compare(changes.count, 5);
            compare(changes.signalArguments[4][4], SelectionStyle.Empty);
            compare(area.selectionStyle, SelectionStyle.Empty);
        }

        function test_regionOverWholeTracks() {
            activateWindow();
            addRows(2);
            for (let i = 0; i < 3; ++i)
                importTone(8.0, i, 2.0);
            const region = findChild(area, "region");
            // From 4 s in row 0 to 6 s in row 1: rows 0 and 1 whole.
            makeRegion(96, 20, 144, 250);
            verify(region.visible);
            compare([region.x, region.y, region.width, region.height], [96, 0, 48, 300]);
            keyClick(Qt.Key_Escape);
            verify(!region.visible);
            verify(!Project.selectionRegionOn);

            // Its menu's Delete Region: rows 0 and 1 lose 4..6 s, row 2 keeps its clip.
            makeRegion(96, 20, 144, 250);
            regionCommand("Delete Region");
            tryVerify(() => row(0).clipList.numberOfClips === 2);
            compare(spans(0), [[2, 4], [6, 10]]);
            compare(spans(1), [[2, 4], [6, 10]]);
            compare(spans(2), [[2, 10]]);
            verify(!region.visible);
            verify(!Project.selectionRegionOn);

            // Copy Region over row 2 enables Paste.
            verify(!Project.canPaste);
            makeRegion(96, 320, 144, 330);
            compare([region.y, region.height], [300, 150]);
            regionCommand("Copy Region");
            verify(Project.canPaste);
            verify(!region.visible);

            // The main menu's Delete Region does nothing while the region is off...
            Project.selectionRegionDeleted();
            compare(spans(2), [[2, 10]]);
            // ... or while recording.
            makeRegion(96, 320, 144, 330);
            startRecording();
            Project.selectionRegionDeleted();
            compare(spans(2), [[2, 10]]);
            verify(region.visible);
            Project.stopRecording();
            Rig.ticks(2);
            // A reload of the clips (an undo) hides it.
            makeRegion(96, 320, 144, 330);
            Project.undo();
            verify(!region.visible);
            verify(!Project.selectionRegionOn);
        }

        // ---- following the playhead

        function test_followPlayhead() {
            widen();
            Project.togglePlayheadFollowModeOn();
            verify(Project.playheadFollowModeOn);
            // Past the middle while playing: the view advances.
            Project.playheadPositionInSeconds = 1280 / 24 / 2 + 1;
            const before = area.contentX;
            Project.startPlayback();
            for (let i = 0; i < 5; ++i) {
                Rig.render(0.1, 0);
                Rig.ticks(1);
            }
            verify(area.contentX > before, "the view advanced from " + before + " to " + area.contentX);
            Project.stopPlayback();
            Rig.ticks(1);
            // A jump beyond the right edge: the view ends at the playhead.
            Project.playheadPositionInSeconds = 90;
            fuzzyCompare(Project.timelineVisableEnd, 90, 1 / 24);
            // A plain wheel scroll while playing turns the follow mode off.
            Project.startPlayback();
            Rig.render(0.05, 0);
            Rig.ticks(1);
            mouseWheel(scene, 800, 300, 0, -120);
            verify(!Project.playheadFollowModeOn);
        }

        // ---- the playhead's knob

        function test_knobColoursAndDrag() {
            widen();
            Project.playheadPositionInSeconds = 10;
            const x = test.timelineLeft + 240;
            compare(area.playhead.lineX, 240);
            compareColour(pixel(x, TimelineRules.playheadTop), "#6275f5", "stopped");
            Project.startPlayback();
            Rig.render(0.05, 0);
            Rig.ticks(1);
            verify(Project.isPlaying);
            const playing = area.playhead.lineX;
            compareColour(pixel(test.timelineLeft + playing, TimelineRules.playheadTop), "#54cd7a", "playing");
            Project.stopPlayback();
            Rig.ticks(1);
            startRecording();
            Rig.render(0.05, 0.1);
            Rig.ticks(1);
            const recording = area.playhead.lineX;
            compareColour(pixel(test.timelineLeft + recording, TimelineRules.playheadTop), "#ff6e6e", "recording");
            Project.stopRecording();
            Rig.ticks(2);

            // Dragging the knob, with the view scrolled.
            Project.playheadPositionInSeconds = 30;
            area.scrollHorizontal(240);
            const start = test.timelineLeft + area.playhead.lineX;
            mousePress(scene, start, TimelineRules.playheadTop);
            mouseMove(scene, start + 50, TimelineRules.playheadTop + 40, -1, Qt.LeftButton);
            mouseMove(scene, start + 100, TimelineRules.playheadTop + 40, -1, Qt.LeftButton);
            const marker = area.playhead.marker;
            fuzzyCompare(Project.playheadPositionInSeconds, (marker.x + 240) / 24, 1e-9);
            fuzzyCompare(marker.x, 480 + 100, 1);
            mouseRelease(scene, start + 100, TimelineRules.playheadTop + 40);
        }

        // ---- drop to import

        function test_dropImportsAtTheRowAndTime() {
            addRows(2);
            const url = String(ViewContext.urlFromLocalFile(Rig.makeTone("Speech.MP3", 1.0, 0.5)));
            const zone = area.dropZone;
            const indicator = findChild(area, "dropIndicator");
            verify(Rig.drag(zone, "enter", 100, 20, [url], ""), "entered");
            verify(indicator.visible);
            compare([indicator.x, indicator.y], [100, 0]);
            verify(Rig.drag(zone, "move", 240, 170, [url], ""));
            compare([indicator.x, indicator.y, indicator.width, indicator.height], [240, 150, 1, 150]);
            verify(Rig.drag(zone, "drop", 240, 170, [url], ""), "dropped");
            verify(!indicator.visible);
            tryVerify(() => row(1).clipList.numberOfClips === 1, 10000, "imported on row 1");
            clipAt(1, 10);
            compare(row(0).clipList.numberOfClips, 0);
        }

        function test_dropRefused_data() {
            return [
                { tag: "two files", urls: ["a.wav", "b.wav"], text: "" },
                { tag: "not audio", urls: ["notes.txt"], text: "" },
                { tag: "text only", urls: [], text: "/tmp/Speech.wav" }
            ];
        }
        function test_dropRefused(data) {
            const urls = data.urls.map(name => String(ViewContext.urlFromLocalFile(Rig.makeTone(name, 0.2, 0.5))));
            const indicator = findChild(area, "dropIndicator");
            verify(!Rig.drag(area.dropZone, "enter", 100, 20, urls, data.text), "refused");
            verify(!indicator.visible);
            verify(!Rig.drag(area.dropZone, "drop", 100, 20, urls, data.text));
            Rig.drag(area.dropZone, "leave", 0, 0, [], "");
            Rig.ticks(3);
            compare(row(0).clipList.numberOfClips, 0);
        }

        // ---- the header column

        function test_fullHeaderColumn() {
            const button = findChild(area, "addTrackButton");
            verify(!button.disabled);
            mousePress(button, 10, 10);
            mouseRelease(button, 10, 10);
            compare(area.trackList.numberOfTracks, 2);
            addRows(14);
            compare(area.trackList.numberOfTracks, 16);
            verify(area.headerList.isFull);
            verify(button.disabled);
            compare(button.toolTipText, "Add Track\nAt most 16 tracks can be added.");
            verify(header(3).isTrackListFull);
        }

        function test_headerSignalsReachTheList_data() {
            return [
                { tag: "selected", send: h => h.selected(h.track.trackId), check: () => header(1).track.isSelected },
                { tag: "armed", send: h => h.armedForRecording(h.track.trackId), check: () => header(1).track.isArmedForRecording },
                { tag: "deleted", send: h => h.deleted(1), check: () => area.trackList.numberOfTracks === 1 },
                { tag: "mute", send: h => h.toggleMute(h.track.trackId), check: () => header(1).track.isMute },
                { tag: "solo", send: h => h.toggleSolo(h.track.trackId), check: () => header(1).track.isSolo },
                { tag: "all clips selected", send: h => h.allClipsSelected(1, 0), check: () => selectedStarts(1).length === 1 && selectedStarts(0).length === 0 },
                { tag: "renamed", send: h => h.nameChanged(h.track.trackId, "Guest"), check: () => header(1).track.name === "Guest" },
                { tag: "swapped", send: h => h.swapped(0), check: () => header(0).track.name === "Second" },
                { tag: "inserted", send: h => h.inserted(1), check: () => area.trackList.numberOfTracks === 3 && header(1).track.name !== "Second" }
            ];
        }
        function test_headerSignalsReachTheList(data) {
            addRows(1);
            area.trackList.changeTrackName(header(1).track.trackId, "Second");
            importTone(1.0, 0, 1.0);
            importTone(1.0, 1, 1.0);
            verify(!data.check(), "not so before");
            data.send(header(1));
            verify(data.check());
        }

        function test_allClipsSelected() {
            addRows(1);
            importTone(1.0, 0, 1.0);
            importTone(1.0, 1, 3.0);
            importTone(1.0, 1, 80.0);
            Project.allClipsSelected();
            compare(selectedStarts(0), [1]);
            compare(selectedStarts(1), [3, 80]);
        }

        // ---- master lane and mini-map

        function test_masterLaneShowsThePlayedMix() {
            importTone(3.0, 0, 0, 0.9);
            const repaints = spy(Project, "masterCacheUpdated");
            Project.startPlayback();
            for (let i = 0; i < 10; ++i) {
                Rig.render(0.1, 0);
                Rig.ticks(1);
            }
            Project.stopPlayback();
            tryVerify(() => repaints.count > 0, 2000, "master audio announced");
            const lane = area.masterTrack.waveform;
            compare(lane.mapToItem(scene, 0, 0).y, 704 + 24);
            compare(lane.height, 150 - 24 - 4);
            // Green columns over the first second, none far right of it.
            tryVerify(() => {
                const image = grabImage(scene);
                let played = 0;
                for (let x = test.timelineLeft + 2; x < test.timelineLeft + 22; ++x) {
                    for (let y = 704 + 24; y < 704 + 146; ++y) {
                        if (Qt.colorEqual(image.pixel(x, y), "#54cd7a"))
                            played += 1;
                    }
                }
                return played > 0;
            }, 2000, "the played span is drawn");
            const image = grabImage(scene);
            for (let y = 704 + 24; y < 704 + 146; ++y)
                verify(!Qt.colorEqual(image.pixel(test.timelineLeft + 200, y), "#54cd7a"), "nothing drawn at 8 s");
        }

        function test_miniMap() {
            widen();
            area.scrollHorizontal(480);
            const overlay = area.miniMap.overlay;
            compare(overlay.width, 1640 - 2 * 6 - 2 * 3);
            const box = findChild(area.miniMap, "viewportBox");
            verify(box.visible);
            fuzzyCompare(box.x, 20 / 106 * overlay.width, 1e-9);
            fuzzyCompare(box.width, 1280 / 24 / 106 * overlay.width, 1e-9);
            const mark = findChild(area.miniMap, "playheadMark");
            compare(mark.x, -1.5);

            // A press centres the view there and turns the follow mode off while playing.
            Project.togglePlayheadFollowModeOn();
            Project.startPlayback();
            Rig.render(0.02, 0);
            Rig.ticks(1);
            mousePress(overlay, overlay.width / 2, 10);
            verify(!Project.playheadFollowModeOn);
            compare(area.contentX, Math.round((53 - 1280 / 24 / 2) * 24));
            mouseMove(overlay, overlay.width * 0.6, 10, -1, Qt.LeftButton);
            compare(area.contentX, Math.round((106 * 0.6 - 1280 / 24 / 2) * 24));
            // Near the start the view stops at 0.
            mouseMove(overlay, overlay.width / 4, 10, -1, Qt.LeftButton);
            compare(area.contentX, 0);
            mouseRelease(overlay, overlay.width / 4, 10);
        }

        // ---- effect selection

        function test_effectSelection() {
            area.trackList.changeTrackName(header(0).track.trackId, "Voice");
            mouseClick(slotPart(header(0), 1, "slotButton"));
            tryVerify(() => area.effectsWindow.visible);
            compare(area.effectsWindow.title, "Select FX2 for Voice");
            mouseClick(effectRow("Gain"));
            tryVerify(() => !area.effectsWindow.visible);
            compare(slotPart(header(0), 1, "slotButton").text, "Gain");
            compare(header(0).track.fxSlotNameList, ["", "Gain", "", ""]);
        }

        // A reload while the window is open closes it; a later pick loads nothing.
        function test_effectWindowClosedByAReload() {
            area.trackList.addTrack(1);
            mouseClick(slotPart(header(0), 2, "slotButton"));
            tryVerify(() => area.effectsWindow.visible);
            Project.undo();
            compare(area.trackList.numberOfTracks, 1);
            verify(!area.effectsWindow.visible);
            area.effectsWindow.effectSelected("CorvaneFX:Gain");
            compare(header(0).track.fxSlotNameList, ["", "", "", ""]);
        }

        // ---- the chapter guide

        function test_chapterGuide() {
            widen();
            area.scrollHorizontal(240);
            const chapters = findChild(area.headerBar.chapterStrip, "chapters");
            chapters.addChapterAt(30);
            const flag = findChild(area.headerBar.chapterStrip, "chapterFlag");
            const guide = findChild(area, "chapterGuide");
            const moves = spy(Project, "indicatorLinePositionUpdated");
            const p = flag.mapToItem(scene, 5, flag.height / 2);
            mousePress(scene, p.x, p.y);
            mouseMove(scene, p.x + 24, p.y, -1, Qt.LeftButton);
            mouseMove(scene, p.x + 48, p.y, -1, Qt.LeftButton);
            verify(moves.count > 0);
            const position = moves.signalArguments[moves.count - 1][0];
            verify(guide.visible);
            compare(guide.x, position - 240);
            compare(guide.mapToItem(scene, 0, 0).x, test.timelineLeft + position - 240);
            compare(guide.y, TimelineRules.guideTop);
            mouseRelease(scene, p.x + 48, p.y);
            verify(!guide.visible);
        }
    }
    Component {
        id: signalSpy

        SignalSpy {}
    }
}
