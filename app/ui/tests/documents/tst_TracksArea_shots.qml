pragma ComponentBehavior: Bound

import QtQuick
import QtTest
import Tarnu.ViewModels
import Tarnu.Views
import Tarnu.Testing
import "../../qml/Tracks"
import "../../qml/Tracks/TimelineRules.js" as TimelineRules

// Pictures of the track area for people to look at: four tracks with clips, chapters and an
// effect at 24 px/s and at 2400 px/s, one track, 16 tracks scrolled to the bottom, a marquee,
// a region with its menu, the drop indicator, the playhead's knob in its three colours, the
// mini-map after a scroll, the chapter guide and the effects window. Nothing is asserted about
// the pixels.
Item {
    id: scene

    width: 1366
    height: 860

    TracksArea {
        id: area

        anchors.fill: parent
    }

    TestCase {
        id: test

        readonly property real timelineLeft: TimelineRules.headerColumnWidth
        readonly property real rowsTop: TimelineRules.headerBarHeight

        function row(i) {
            return area.rowList.row(i);
        }
        function header(i) {
            return area.headerList.header(i);
        }
        function importFile(path, index, start) {
            const before = row(index).clipList.numberOfClips;
            Project.importAudioFile(ViewContext.urlFromLocalFile(path), index, start);
            tryVerify(() => row(index).clipList.numberOfClips === before + 1, 10000);
        }
        function shot(name) {
            waitForRendering(scene);
            Rig.saveShot(scene, name);
        }
        function sceneX(contentX) {
            return test.timelineLeft + contentX - area.contentX;
        }
        function sceneY(contentY) {
            return test.rowsTop + contentY - area.contentY;
        }
        function slotButton(strip, slot) {
            return findChild(findChild(findChild(strip, "pluginSlots"), "fxSlot" + slot), "slotButton");
        }
        // Four named tracks: speech on the first two, tones on the others, a selected clip,
        // two chapters and the gain effect on the first track.
        function fourTracks() {
            Rig.resetProject();
            area.resetZoomLevel();
            area.scrollHorizontal(0);
            area.scrollVertical(0);
            for (let i = 1; i < 4; ++i)
                area.trackList.addTrack(i);
            const names = ["Voice", "Guest", "Music", "Effects"];
            for (let i = 0; i < 4; ++i)
                area.trackList.changeTrackName(header(i).track.trackId, names[i]);
            importFile(Rig.makeSpeech("intro.wav", "Welcome back to the show. Today we talk about rivers and the towns along them."), 0, 1.0);
            importFile(Rig.makeSpeech("answer.wav", "Thank you for having me. I grew up next to a river, so this is close to my heart."), 1, 8.0);
            importFile(Rig.makeTone("music.wav", 20.0, 0.4), 2, 0.0);
            importFile(Rig.makeTone("sting.wav", 2.0, 0.8), 3, 24.0);
            area.trackList.selectClips(2, 2, 5, 6, SelectionStyle.Mono);
            const chapters = findChild(area.headerBar.chapterStrip, "chapters");
            chapters.addChapterAt(1.0);
            chapters.addChapterAt(20.0);
            Project.loadPlugin("CorvaneFX:Gain", 0, 0);
            Rig.ticks(1);
            Project.hidePluginEditor(0, 0);
            Rig.ticks(1);
            Project.playheadPositionInSeconds = 6.5;
        }

        name: "TracksAreaShots"
        when: windowShown

        function test_a_tracks() {
            fourTracks();
            shot("four-tracks-24");
            // Zoomed in at the playhead: the ruler's labels show milliseconds.
            area.setPixelsPerSecond(2400, null);
            shot("four-tracks-2400");
            area.resetZoomLevel();
            area.scrollHorizontal(0);

            // The knob stopped, playing and recording.
            Project.playheadPositionInSeconds = 6.5;
            shot("knob-stopped");
            Project.startPlayback();
            Rig.render(0.05, 0);
            Rig.ticks(1);
            shot("knob-playing");
            Project.stopPlayback();
            Rig.ticks(1);
            Project.getRecordingDirectory();
            Project.startRecording();
            Rig.render(0.5, 0.3);
            Rig.ticks(2);
            shot("knob-recording");
            Project.stopRecording();
            Rig.ticks(2);
        }

        function test_b_gestures() {
            fourTracks();
            // A marquee from row 0 (right of its clip) into row 2, held.
            mousePress(scene, sceneX(600), sceneY(30));
            mouseMove(scene, sceneX(500), sceneY(150), -1, Qt.LeftButton);
            mouseMove(scene, sceneX(300), sceneY(340), -1, Qt.LeftButton);
            mouseMove(scene, sceneX(290), sceneY(350), -1, Qt.LeftButton);
            shot("marquee");
            mouseRelease(scene, sceneX(290), sceneY(350));

            // A region over rows 1 and 2, 10..16 s, with its menu.
            scene.Window.window.requestActivate();
            tryCompare(scene.Window.window, "active", true);
            mousePress(scene, sceneX(240), sceneY(200), Qt.LeftButton, Qt.AltModifier);
            mouseMove(scene, sceneX(300), sceneY(300), -1, Qt.LeftButton, Qt.AltModifier);
            mouseMove(scene, sceneX(384), sceneY(380), -1, Qt.LeftButton, Qt.AltModifier);
            mouseRelease(scene, sceneX(384), sceneY(380), Qt.LeftButton, Qt.AltModifier);
            const region = findChild(area, "region");
            mouseClick(region, region.width - 20, 40, Qt.RightButton);
            tryVerify(() => area.regionMenu.opened);
            shot("region-menu");
            area.regionMenu.close();
            keyClick(Qt.Key_Escape);

            // The drop indicator while a file is dragged over row 3.
            const url = String(ViewContext.urlFromLocalFile(Rig.makeTone("Drop.wav", 1.0, 0.5)));
            Rig.drag(area.dropZone, "enter", 300, 470, [url], "");
            Rig.drag(area.dropZone, "move", 720, 500, [url], "");
            shot("drop-indicator");
            Rig.drag(area.dropZone, "leave", 0, 0, [], "");

            // The chapter guide while the second flag is dragged.
            const strip = area.headerBar.chapterStrip;
            const flag = findChild(strip, "chapterFlag");
            const p = flag.mapToItem(scene, 5, flag.height / 2);
            mousePress(scene, p.x, p.y);
            mouseMove(scene, p.x + 30, p.y, -1, Qt.LeftButton);
            mouseMove(scene, p.x + 60, p.y, -1, Qt.LeftButton);
            shot("chapter-guide");
            mouseRelease(scene, p.x + 60, p.y);
        }

        function test_c_longProject() {
            // One track, asked to scroll down: the row stays at the top.
            Rig.resetProject();
            area.scrollVertical(500);
            shot("one-track");
            fourTracks();
            for (let i = 4; i < 16; ++i)
                area.trackList.addTrack(i);
            importFile(Rig.makeTone("late.wav", 30.0, 0.5), 15, 200.0);
            area.scrollVertical(100000);
            shot("sixteen-tracks-bottom");
            // Scrolled right: the mini-map's box moves along.
            area.scrollHorizontal(3000);
            Project.playheadPositionInSeconds = 150;
            shot("mini-map-scrolled");
        }

        function test_d_effectsWindow() {
            fourTracks();
            mouseClick(slotButton(header(0), 1));
            const window = area.effectsWindow;
            tryVerify(() => window.visible && findChild(window.contentItem, "pluginListView").height > 0);
            waitForRendering(window.contentItem);
            Rig.saveShot(window.contentItem, "effects-window");
            window.close();
        }
    }
}
