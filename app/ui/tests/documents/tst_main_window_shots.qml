import QtQuick
import QtTest
import Tarnu.ViewModels
import Tarnu.Testing
import Tarnu.Views

// Screenshots of the main window over the real project: fresh; with three tracks, clips, two
// chapters and the playhead at 3725.5 s; the "File" menu with "Open Recent" open on two
// entries; the "Edit" menu while recording; and its three dialogs (each a window of its own,
// so each is taken alone). Nothing is asserted about the pixels.
TestCase {
    id: testCase

    property var window: null

    // The whole window, the menu bar included (the window's contentItem is the part under it).
    function whole(): var {
        return testCase.window.contentItem.parent;
    }
    function settle(item: var) {
        // Two frames: the fonts and the layouts settle before the grab.
        waitForRendering(item);
        waitForRendering(item);
    }
    function showDialog(dialog: var): var {
        tryVerify(() => dialog.visible && dialog.contentItem.width > 0);
        settle(dialog.contentItem);
        return dialog.contentItem;
    }
    // Opens the menu bar's menu at `index` as a click on its title does.
    function openMenu(index: int): var {
        const menu = testCase.window.mainMenu.menuAt(index);
        const title = testCase.window.mainMenu.itemAt(index);
        mouseClick(title);
        tryVerify(() => menu.opened);
        return menu;
    }

    name: "MainWindowShots"
    when: windowShown

    SignalSpy {
        id: clipsPlaced

        target: Project
        signalName: "importHasStarted"
    }

    function initTestCase() {
        Rig.resetProject();
        const component = Qt.createComponent("qrc:/MainWindow.qml");
        verify(component.status === Component.Ready, component.errorString());
        testCase.window = component.createObject(null);
        verify(testCase.window !== null);
        testCase.window.requestActivate();
        tryVerify(() => testCase.window.active && testCase.window.contentItem.width > 0);
    }
    function cleanupTestCase() {
        testCase.window.closeWithoutCheck = true;
        testCase.window.destroy();
    }

    function test_a_fresh() {
        settle(whole());
        Rig.saveShot(whole(), "fresh");
    }

    function test_b_project() {
        const trackList = testCase.window.tracksArea.trackList;
        trackList.addTrack(1);
        trackList.addTrack(2);
        tryCompare(trackList, "numberOfTracks", 3);
        // One import at a time: the project places one pending import.
        const clips = [["one.wav", 0, 0], ["two.wav", 1, 3], ["three.wav", 2, 4]];
        for (const [name, track, start] of clips) {
            const file = name === "two.wav" ? Rig.makeSpeech(name, "Welcome back to the show.") : Rig.makeTone(name, 3, 0.5);
            verify(file !== "", name);
            const placed = clipsPlaced.count;
            Project.importAudioFile(ViewContext.urlFromLocalFile(file), track, start);
            tryVerify(() => clipsPlaced.count > placed, 30000, name);
        }
        const chapters = findChild(testCase.window.tracksArea.headerBar.chapterStrip, "chapters");
        verify(chapters !== null);
        chapters.addChapterAt(0);
        chapters.addChapterAt(2.5);
        tryCompare(chapters, "numberOfChapters", 2);
        Project.playheadPositionInSeconds = 3725.5;
        tryCompare(Project, "playheadPositionInSeconds", 3725.5);
        Rig.ticks(2);
        settle(whole());
        Rig.saveShot(whole(), "project");
    }

    function test_c_fileMenu() {
        testCase.window.saveChosen(ViewContext.urlFromLocalFile(Rig.musicFolder() + "/A.corvane"));
        testCase.window.saveChosen(ViewContext.urlFromLocalFile(Rig.musicFolder() + "/Episode #3.corvane"));
        const file = openMenu(0);
        const recent = findChild(file, "recentMenu");
        verify(recent !== null);
        tryCompare(recent, "count", 6);
        // Hovering "Open Recent" opens it beside the menu.
        const parentItem = file.itemAt(2);
        mouseMove(parentItem, parentItem.width / 2, parentItem.height / 2);
        tryVerify(() => recent.opened);
        settle(whole());
        Rig.saveShot(whole(), "file-menu-recent");
        recent.close();
        file.close();
        tryVerify(() => !file.visible);
    }

    function test_d_editMenuWhileRecording() {
        Project.startRecording();
        Rig.render(0.2, 0.25);
        tryVerify(() => Project.isRecording);
        const edit = openMenu(1);
        settle(whole());
        Rig.saveShot(whole(), "edit-menu-recording");
        edit.close();
        tryVerify(() => !edit.visible);
        Project.stopRecording();
        tryVerify(() => !Project.isRecording);
    }

    function test_e_unsavedChanges() {
        testCase.window.showUnsavedChanges(() => {});
        Rig.saveShot(showDialog(testCase.window.unsavedChangesDialog), "unsaved-changes");
        testCase.window.unsavedChangesDialog.close();
        testCase.window.pendingCompletion = undefined;
    }

    function test_f_openFailure() {
        testCase.window.loadProject(ViewContext.urlFromLocalFile(Rig.musicFolder() + "/missing.corvane"));
        Rig.saveShot(showDialog(testCase.window.alertDialog), "failed-to-open");
        testCase.window.alertDialog.close();
    }

    function test_g_versionPrompt() {
        Project.latestAppVersionPrompt("0.5.0", "0.4.0");
        Rig.saveShot(showDialog(testCase.window.versionDialog), "version-prompt");
        testCase.window.versionDialog.close();
    }
}
