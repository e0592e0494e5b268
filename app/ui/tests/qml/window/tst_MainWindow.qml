import QtQuick
import QtTest
import Tarnu.ViewModels

// The main window over the fake project: what it calls at creation, the close guard and the
// unsaved-changes dialog's three buttons, the guarded actions, the failed-open alert, the
// version prompt, the dialogs' place, the export flow and the menu's commands. A fresh window
// for every test. (The untitled save through the file dialog, which cannot open under the
// stock test runner, is tested with the real objects.)
TestCase {
    id: testCase

    property var window: null
    readonly property string path: "file:///shows/Episode 1.corvane"

    function create(): var {
        const component = Qt.createComponent("../../../qml/MainWindow.qml");
        verify(component.status === Component.Ready, component.errorString());
        const made = component.createObject(null);
        verify(made !== null);
        return made;
    }
    // The project's calls since the last clear, by name; the unsaved-changes question left out.
    function calls(): var {
        return Project.fakeCalls.map(call => call.name).filter(name => name !== "hasUnsavedChanges");
    }
    function clearCalls() {
        Project.fakeCalls = [];
    }
    function click(dialog: var, button: string) {
        tryVerify(() => dialog.visible, 5000, "dialog shown");
        const item = findChild(dialog.contentItem, button);
        verify(item !== null && item.visible, button);
        tryVerify(() => item.width > 0, 5000, "button laid out");
        mouseClick(item);
        tryVerify(() => !dialog.visible);
    }
    // A close request: true when the window went away.
    function requestClose(): bool {
        testCase.window.close();
        return !testCase.window.visible;
    }

    name: "MainWindow"
    when: windowShown

    function init() {
        Project.fakeHasUnsavedChanges = false;
        Project.fakeSaveResult = true;
        Project.fakeLoadResult = ProjectFileIOState.Success;
        Project.isPluginScanInProgress = false;
        Project.projectLoadPath = "";
        Project.isPlaying = false;
        Project.isRecording = false;
        Project.pixelsPerSecond = 24;
        testCase.window = create();
        tryVerify(() => testCase.window.visible && testCase.window.contentItem.width > 0);
        clearCalls();
    }
    function cleanup() {
        for (const dialog of [testCase.window.unsavedChangesDialog, testCase.window.alertDialog, testCase.window.versionDialog])
            dialog.close();
        testCase.window.closeWithoutCheck = true;
        testCase.window.destroy();
        testCase.window = null;
    }

    function test_creation_data() {
        return [
            { tag: "no scan running", scanning: false, calls: ["startCheckingVersionProcess", "scanPlugins"] },
            { tag: "a scan running", scanning: true, calls: ["startCheckingVersionProcess"] }
        ];
    }
    function test_creation(data) {
        Project.isPluginScanInProgress = data.scanning;
        clearCalls();
        const other = create();
        compare(calls().filter(name => name === "startCheckingVersionProcess" || name === "scanPlugins"), data.calls);
        compare(other.width, 1280);
        compare(other.height, 800);
        compare(other.minimumWidth, 640);
        compare(other.minimumHeight, 480);
        verify(other.visible);
        for (const name of ["aboutWindow", "preferencesWindow", "exportWindow"])
            verify(!other[name].visible, name + " hidden until shown");
        other.closeWithoutCheck = true;
        other.destroy();
    }

    function test_title() {
        compare(testCase.window.title, "Corvane");
        Project.projectLoadPath = "file:///shows/My Show.corvane";
        compare(testCase.window.title, "My Show");
        Project.projectLoadPath = "";
        compare(testCase.window.title, "Corvane");
    }

    // The close guard. `button` is the unsaved-changes dialog's answer: "confirmButton" (Save),
    // "cancelButton" (Continue without Saving) or "abortButton" (Cancel).
    function test_closeGuard_data() {
        return [
            { tag: "unchanged", unsaved: false, button: "", titled: false, saved: true, calls: ["unloadAllPlugins"], closed: true },
            { tag: "continue without saving", unsaved: true, button: "cancelButton", titled: false, saved: true, calls: ["cleanupAutoSave", "unloadAllPlugins"], closed: true },
            { tag: "cancel", unsaved: true, button: "abortButton", titled: false, saved: true, calls: [], closed: false },
            { tag: "save, written", unsaved: true, button: "confirmButton", titled: true, saved: true, calls: ["saveProjectTo", "unloadAllPlugins"], closed: true },
            { tag: "save, not written", unsaved: true, button: "confirmButton", titled: true, saved: false, calls: ["saveProjectTo"], closed: false }
        ];
    }
    function test_closeGuard(data) {
        Project.fakeHasUnsavedChanges = data.unsaved;
        Project.fakeSaveResult = data.saved;
        if (data.titled)
            Project.projectLoadPath = testCase.path;
        clearCalls();
        const dialog = testCase.window.unsavedChangesDialog;
        if (!data.unsaved) {
            verify(requestClose());
            verify(!dialog.visible);
        } else {
            verify(!requestClose(), "a changed project is not closed at once");
            compare(calls(), []);
            compare(dialog.title, "Unsaved Changes");
            compare(dialog.message, "There are unsaved changes in this project.\nWould you like to save before continue?");
            click(dialog, data.button);
        }
        compare(calls(), data.calls);
        compare(!testCase.window.visible, data.closed);
        verify(testCase.window.pendingCompletion === undefined, "nothing left waiting");
        if (data.calls.indexOf("saveProjectTo") >= 0)
            compare(Project.fakeCallsOf("saveProjectTo"), [[testCase.path, false]]);
    }

    // New, open by URL, the desktop's file-open request and a file from the open dialog wait
    // behind the unsaved-changes dialog, and run at once without changes.
    function test_guarded_data() {
        const url = "file:///shows/Other.corvane";
        return [
            { tag: "new", request: w => w.mainMenu.newProject(), calls: ["resetProject"], args: [] },
            { tag: "open by URL", request: w => w.mainMenu.loadProjectBy(url), calls: ["loadProjectFrom"], args: [url] },
            { tag: "file-open event", request: () => Project.receivedFileOpenEvent(url), calls: ["loadProjectFrom"], args: [url] },
            { tag: "open dialog", request: w => w.openChosen(url), calls: ["loadProjectFrom"], args: [url] }
        ];
    }
    function test_guarded(data) {
        data.request(testCase.window);
        compare(calls(), data.calls, "at once without changes");
        Project.fakeHasUnsavedChanges = true;
        clearCalls();
        data.request(testCase.window);
        compare(calls(), [], "waits");
        click(testCase.window.unsavedChangesDialog, "cancelButton");
        compare(calls(), ["cleanupAutoSave"].concat(data.calls));
        if (data.args.length > 0)
            compare(String(Project.fakeCalls[Project.fakeCalls.length - 1].args[0]), data.args[0]);
        verify(testCase.window.visible);
        // Cancelled, nothing runs.
        clearCalls();
        data.request(testCase.window);
        click(testCase.window.unsavedChangesDialog, "abortButton");
        compare(calls(), []);
    }

    // A second request while one waits replaces it (and says so in the log).
    function test_secondRequestReplaces() {
        Project.fakeHasUnsavedChanges = true;
        testCase.window.mainMenu.newProject();
        testCase.window.mainMenu.loadProjectBy("file:///shows/Other.corvane");
        clearCalls();
        click(testCase.window.unsavedChangesDialog, "cancelButton");
        compare(calls(), ["cleanupAutoSave", "loadProjectFrom"]);
    }

    function test_openFailure_data() {
        return [
            { tag: "corrupted", result: ProjectFileIOState.FileCorrupted, suffix: "\nThis project may be corrupted." },
            { tag: "outdated", result: ProjectFileIOState.AppOutdated, suffix: "\nThis project requires a newer version of Corvane." }
        ];
    }
    function test_openFailure(data) {
        Project.fakeLoadResult = data.result;
        const url = "file:///shows/Broken%20One.corvane";
        testCase.window.loadProject(url);
        const alert = testCase.window.alertDialog;
        tryVerify(() => alert.visible);
        compare(alert.title, "Failed to Open Project");
        compare(alert.message, "Failed to open project at \"" + url + "\"." + data.suffix);
        compare(alert.confirmText, "OK");
        click(alert, "confirmButton");
        Project.fakeLoadResult = ProjectFileIOState.Success;
        testCase.window.loadProject(url);
        verify(!alert.visible);
    }

    function test_errorMessage() {
        Project.errorMessageOccurred("Save Project Error", "Not a directory");
        const alert = testCase.window.alertDialog;
        tryVerify(() => alert.visible);
        compare(alert.title, "Save Project Error");
        compare(alert.message, "Not a directory");
    }

    function test_versionPrompt_data() {
        return [
            { tag: "upgrade", button: "confirmButton", calls: [["openUrlInBrowser", ["https://updates.corvane.invalid/releases"]], ["ignoreLatestAppVersion", []]] },
            { tag: "ignore", button: "abortButton", calls: [["ignoreLatestAppVersion", []]] }
        ];
    }
    function test_versionPrompt(data) {
        Project.latestAppVersionPrompt("0.5.0", "0.4.0");
        const dialog = testCase.window.versionDialog;
        tryVerify(() => dialog.visible);
        compare(dialog.title, "A New Version is Available");
        compare(dialog.message, "Corvane 0.5.0 is available (you have version 0.4.0), would you like to upgrade?");
        compare(dialog.confirmText, "Upgrade");
        compare(dialog.abortText, "Ignore");
        compare(dialog.cancelText, "");
        clearCalls();
        click(dialog, data.button);
        compare(Project.fakeCalls.map(call => [call.name, call.args]), data.calls);
    }

    function test_dialogPlace() {
        Project.fakeHasUnsavedChanges = true;
        testCase.window.mainMenu.newProject();
        Project.errorMessageOccurred("Title", "Message");
        Project.latestAppVersionPrompt("0.5.0", "0.4.0");
        for (const dialog of [testCase.window.unsavedChangesDialog, testCase.window.alertDialog, testCase.window.versionDialog]) {
            tryVerify(() => dialog.visible);
            compare(dialog.x, testCase.window.x + (1280 - 420) / 2);
            compare(dialog.y, testCase.window.y + 228);
        }
    }

    function test_exportFlow_data() {
        return [
            { tag: "MP3", format: "MP3", suffix: "mp3", filters: ["*.mp3"] },
            { tag: "WAV", format: "WAV", suffix: "wav", filters: ["*.wav"] }
        ];
    }
    function test_exportFlow(data) {
        const exporter = testCase.window.exportWindow;
        const dialog = testCase.window.exportDialog;
        testCase.window.mainMenu.exportAudio();
        tryVerify(() => exporter.visible);
        exporter.startExport(data.format, 48000, 2);
        tryVerify(() => !exporter.visible);
        compare(dialog.defaultSuffix, data.suffix);
        compare(dialog.nameFilters, data.filters);
        compare(dialog.acceptLabel, "Export");
        verify(String(dialog.currentFile).endsWith("/Untitled Export"), String(dialog.currentFile));
        clearCalls();
        testCase.window.exportChosen("file:///music/out." + data.suffix);
        compare(Project.fakeCallsOf("exportAudioFile").map(args => [String(args[0]), args[1], args[2], args[3]]), [["file:///music/out." + data.suffix, data.format, 48000, 2]]);
    }

    function test_exportUnsupported() {
        const exporter = testCase.window.exportWindow;
        const dialog = testCase.window.exportDialog;
        testCase.window.showWindow(exporter);
        tryVerify(() => exporter.visible);
        const before = dialog.nameFilters;
        ignoreWarning("unsupported format: FLAC");
        exporter.startExport("FLAC", 44100, 1);
        verify(exporter.visible, "the export window stays");
        compare(dialog.nameFilters, before);
        compare(dialog.format, "");
    }

    function test_fileDialogs() {
        const w = testCase.window;
        compare(w.importDialog.nameFilters, ["*.wav *.mp3"]);
        compare(w.importDialog.acceptLabel, "Import");
        compare(w.openDialog.nameFilters, ["*.corvane"]);
        compare(w.openDialog.acceptLabel, "Open");
        compare(w.saveDialog.nameFilters, ["*.corvane"]);
        compare(w.saveDialog.defaultSuffix, "corvane");
        compare(w.saveDialog.acceptLabel, "Save");
        verify(String(w.saveDialog.currentFile).endsWith("/Untitled Project"), String(w.saveDialog.currentFile));
        clearCalls();
        w.importChosen("file:///music/a.wav");
        compare(Project.fakeCallsOf("importAudioFile").map(args => [String(args[0]), args[1], args[2]]), [["file:///music/a.wav", -1, -1]]);
        // The save dialog saves and updates the project's path.
        clearCalls();
        w.saveChosen("file:///music/b.corvane");
        compare(Project.fakeCallsOf("saveProjectTo").map(args => [String(args[0]), args[1]]), [["file:///music/b.corvane", true]]);
    }

    // The menu's commands that the window carries out.
    function test_menuCommands() {
        const w = testCase.window;
        w.mainMenu.showAbout();
        tryVerify(() => w.aboutWindow.visible);
        w.aboutWindow.close();
        verify(!w.aboutWindow.visible);
        w.mainMenu.showPreferences();
        tryVerify(() => w.preferencesWindow.visible);
        w.preferencesWindow.close();
        clearCalls();
        w.mainMenu.togglePlayback();
        w.mainMenu.toggleRecording();
        compare(calls(), ["startPlayback", "startRecording", "startPlayback"]);
        Project.playheadPositionInSeconds = 12.5;
        w.mainMenu.selectClipsOnTrackFromPlayhead();
        const trackList = w.tracksArea.trackList;
        compare(trackList.fakeCallsOf("selectClips"), [[0, trackList.numberOfTracks - 1, 12.5, -1, SelectionStyle.Mono]]);
        Project.playheadPositionInSeconds = 0;
        w.mainMenu.zoomIn();
        fuzzyCompare(Project.pixelsPerSecond, 24 * Math.SQRT2, 1e-3);
        w.mainMenu.zoomOut();
        w.mainMenu.zoomOut();
        fuzzyCompare(Project.pixelsPerSecond, 24 / Math.SQRT2, 1e-3);
        w.mainMenu.resetZoomLevel();
        fuzzyCompare(Project.pixelsPerSecond, 24, 1e-3);
    }

    // The drop zone takes exactly one project file.
    function test_dropZone() {
        const zone = testCase.window.dropZone;
        compare(zone.fileExtensions, ["corvane"]);
        compare(zone.anchors.margins, 1);
        verify(zone.acceptsDrag(["file:///shows/A.corvane"], ""));
        verify(!zone.acceptsDrag(["file:///music/a.wav"], ""));
        clearCalls();
        zone.dropAccepted("file:///shows/A.corvane");
        compare(calls(), ["loadProjectFrom"]);
    }
}
