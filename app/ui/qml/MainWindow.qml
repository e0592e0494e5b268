import QtQuick
import QtQuick.Controls
import Qt.labs.platform as Platform
import "Controls"
import "Footer"
import "Header"
import "Tracks"
import "Links.js" as Links
import Tarnu.ViewModels
import Tarnu.Views

// The program's window: the menu bar, the header, the track area and the footer, the drop zone
// for project files, the three dialogs (unsaved changes, alert, version prompt), the four file
// dialogs, and the About, preferences and export windows, made here and hidden until shown.
//
// Closing, a new project, opening one (from the menu, a recent entry, a drop or the desktop)
// wait behind the unsaved-changes dialog while the project has unsaved changes. Its "Save"
// lets the waiting action go on only once the project was written: a failed save keeps the
// window and the work, and the view model's alert says why.
//
// What each file dialog does on accept is a function of the window (importChosen, exportChosen,
// saveChosen, openChosen), which the dialog calls with its file.
ApplicationWindow {
    id: root

    // Set once the user has settled the unsaved changes: the next close passes the guard.
    property bool closeWithoutCheck: false
    // The action waiting behind the unsaved-changes dialog, or undefined.
    property var pendingCompletion: undefined

    readonly property alias headerArea: headerArea
    readonly property alias tracksArea: tracksArea
    readonly property alias footerArea: footerArea
    readonly property alias mainMenu: mainMenu
    readonly property alias dropZone: dropZone
    readonly property alias unsavedChangesDialog: unsavedChangesDialog
    readonly property alias alertDialog: alertDialog
    readonly property alias versionDialog: versionDialog
    readonly property alias importDialog: importDialog
    readonly property alias exportDialog: exportDialog
    readonly property alias saveDialog: saveDialog
    readonly property alias openDialog: openDialog
    readonly property alias aboutWindow: aboutWindow
    readonly property alias preferencesWindow: preferencesWindow
    readonly property alias exportWindow: exportWindow

    // Show, raise and ask for the keyboard: how the windows and dialogs of this one appear. (The
    // offscreen platform has no stacking to change and only warns on a raise.)
    function showWindow(window: var) {
        window.show();
        if (Qt.platform.pluginName !== "offscreen")
            window.raise();
        window.requestActivate();
    }
    // The dialogs stand centred over the window, 228 pixels below its top.
    function showDialog(dialog: var) {
        dialog.x = root.x + (root.width - dialog.width) / 2;
        dialog.y = root.y + 228;
        root.showWindow(dialog);
    }
    function showAlert(title: string, message: string) {
        alertDialog.title = title;
        alertDialog.message = message;
        root.showDialog(alertDialog);
    }

    // ---- the unsaved changes

    function showUnsavedChanges(completion: var) {
        if (root.pendingCompletion !== undefined)
            console.error("resetting the completion handler may result in something unexpected");
        root.pendingCompletion = completion;
        root.showDialog(unsavedChangesDialog);
    }
    // Runs `action` at once, or behind the unsaved-changes dialog when there are unsaved changes.
    function guarded(action: var) {
        if (Project.hasUnsavedChanges())
            root.showUnsavedChanges(action);
        else
            action();
    }
    function runPendingCompletion() {
        const completion = root.pendingCompletion;
        root.pendingCompletion = undefined;
        if (completion !== undefined)
            completion();
    }

    // ---- saving and opening

    // Saves to the project's file, or through the save dialog when it has none. The completion,
    // when given, learns whether the project was written (false also when the dialog was
    // cancelled).
    function saveProject(completion: var) {
        if (String(Project.projectLoadPath) === "") {
            saveDialog.completion = completion;
            saveDialog.open();
            return;
        }
        const saved = Project.saveProjectTo(Project.projectLoadPath, false);
        if (completion !== undefined)
            completion(saved);
    }
    function loadProject(url: url) {
        const result = Project.loadProjectFrom(url);
        if (result === ProjectFileIOState.Success)
            return;
        let message = "Failed to open project at \"" + String(url) + "\".";
        if (result === ProjectFileIOState.FileCorrupted)
            message += "\nThis project may be corrupted.";
        else if (result === ProjectFileIOState.AppOutdated)
            message += "\nThis project requires a newer version of Corvane.";
        root.showAlert("Failed to Open Project", message);
    }
    function newProject() {
        root.guarded(() => Project.resetProject());
    }
    function openProject(url: url) {
        root.guarded(() => root.loadProject(url));
    }

    // ---- what the file dialogs do on accept

    function importChosen(file: url) {
        Project.importAudioFile(file, -1, -1);
    }
    function exportChosen(file: url) {
        Project.exportAudioFile(file, exportDialog.format, exportDialog.sampleRate, exportDialog.channelCount);
    }
    function saveChosen(file: url) {
        const saved = Project.saveProjectTo(file, true);
        const completion = saveDialog.completion;
        if (completion !== undefined)
            completion(saved);
    }
    function saveCancelled() {
        const completion = saveDialog.completion;
        if (completion !== undefined)
            completion(false);
    }
    function openChosen(file: url) {
        root.openProject(file);
    }

    // ---- the export window's request

    function startExport(format: string, sampleRate: int, channelCount: int) {
        if (format === "MP3") {
            exportDialog.defaultSuffix = "mp3";
            exportDialog.nameFilters = ["*.mp3"];
        } else if (format === "WAV") {
            exportDialog.defaultSuffix = "wav";
            exportDialog.nameFilters = ["*.wav"];
        } else {
            console.warn("unsupported format: " + format);
            return;
        }
        exportWindow.close();
        exportDialog.format = format;
        exportDialog.sampleRate = sampleRate;
        exportDialog.channelCount = channelCount;
        exportDialog.open();
    }

    width: 1280
    height: 800
    minimumWidth: 640
    minimumHeight: 480
    visible: true
    title: String(Project.projectLoadPath) === "" ? "Corvane" : ViewContext.getFileName(Project.projectLoadPath)
    color: "#23212b"

    onClosing: function (close) {
        if (root.closeWithoutCheck) {
            close.accepted = true;
            return;
        }
        if (Project.hasUnsavedChanges()) {
            close.accepted = false;
            root.showUnsavedChanges(() => {
                Project.unloadAllPlugins();
                root.closeWithoutCheck = true;
                root.close();
            });
            return;
        }
        Project.unloadAllPlugins();
    }

    Component.onCompleted: {
        Project.startCheckingVersionProcess();
        if (!Project.isPluginScanInProgress)
            Project.scanPlugins();
    }

    Connections {
        target: Project

        function onLatestAppVersionPrompt(new_version: string, current_version: string) {
            versionDialog.message = "Corvane %1 is available (you have version %2), would you like to upgrade?".arg(new_version).arg(current_version);
            root.showDialog(versionDialog);
        }
        function onErrorMessageOccurred(title: string, message: string) {
            root.showAlert(title, message);
        }
        function onReceivedFileOpenEvent(project_file_path: url) {
            root.openProject(project_file_path);
        }
    }

    menuBar: MainMenu {
        id: mainMenu

        onImportAudio: importDialog.open()
        onExportAudio: root.showWindow(exportWindow)
        onNewProject: root.newProject()
        onSaveProject: root.saveProject(undefined)
        onSaveProjectAs: saveDialog.open()
        onLoadProject: openDialog.open()
        onLoadProjectBy: function (url) {
            root.openProject(url);
        }
        onResetZoomLevel: tracksArea.resetZoomLevel()
        onZoomIn: tracksArea.changeZoomLevel(0.5, undefined)
        onZoomOut: tracksArea.changeZoomLevel(-0.5, undefined)
        onTogglePlayback: headerArea.togglePlayback()
        onToggleRecording: headerArea.toggleRecording()
        onShowPreferences: root.showWindow(preferencesWindow)
        onShowAbout: root.showWindow(aboutWindow)
        onSelectClipsOnTrackFromPlayhead: tracksArea.trackList.selectClips(0, tracksArea.trackList.numberOfTracks - 1, Project.playheadPositionInSeconds, -1, SelectionStyle.Mono)
    }

    HeaderArea {
        id: headerArea

        objectName: "headerArea"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        height: 64
    }
    TracksArea {
        id: tracksArea

        objectName: "tracksArea"
        anchors.top: headerArea.bottom
        anchors.bottom: footerArea.top
        anchors.left: parent.left
        anchors.right: parent.right
    }
    FooterArea {
        id: footerArea

        objectName: "footerArea"
        anchors.bottom: parent.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 28
    }
    // Project files dropped anywhere on the window; audio files go to the track area below.
    DropZone {
        id: dropZone

        objectName: "projectDropZone"
        anchors.fill: parent
        anchors.margins: 1
        fileExtensions: ["corvane"]
        onDropAccepted: function (fileUrl) {
            root.openProject(fileUrl);
        }

        Rectangle {
            objectName: "dropBorder"
            anchors.fill: parent
            visible: dropZone.containsDrag
            color: "transparent"
            border.width: 1
            border.color: "#54cd7a"
        }
    }

    ModalDialog {
        id: unsavedChangesDialog

        objectName: "unsavedChangesDialog"
        title: "Unsaved Changes"
        message: "There are unsaved changes in this project.\nWould you like to save before continue?"
        confirmText: "Save"
        cancelText: "Continue without Saving"
        abortText: "Cancel"
        onConfirmed: root.saveProject(saved => {
            if (saved)
                root.runPendingCompletion();
            else
                root.pendingCompletion = undefined;
        })
        onCancelled: {
            if (root.pendingCompletion !== undefined) {
                Project.cleanupAutoSave();
                root.runPendingCompletion();
            }
        }
        onAborted: root.pendingCompletion = undefined
    }
    ModalDialog {
        id: alertDialog

        objectName: "alertDialog"
        title: ""
        message: ""
        confirmText: "OK"
    }
    ModalDialog {
        id: versionDialog

        objectName: "versionDialog"
        title: "A New Version is Available"
        message: ""
        confirmText: "Upgrade"
        abortText: "Ignore"
        onConfirmed: {
            Project.openUrlInBrowser(Links.releasesPage);
            Project.ignoreLatestAppVersion();
        }
        onAborted: Project.ignoreLatestAppVersion()
    }

    Platform.FileDialog {
        id: importDialog

        objectName: "importDialog"
        fileMode: Platform.FileDialog.OpenFile
        options: Platform.FileDialog.ReadOnly
        nameFilters: ["*.wav *.mp3"]
        acceptLabel: "Import"
        onAccepted: root.importChosen(file)
    }
    Platform.FileDialog {
        id: exportDialog

        // The export window's choices, kept for the accept.
        property string format: ""
        property int sampleRate: 0
        property int channelCount: 0

        objectName: "exportDialog"
        fileMode: Platform.FileDialog.SaveFile
        acceptLabel: "Export"
        currentFile: Platform.StandardPaths.writableLocation(Platform.StandardPaths.MusicLocation) + "/Untitled Export"
        onAccepted: root.exportChosen(file)
    }
    Platform.FileDialog {
        id: saveDialog

        // What the save that opened the dialog waits for; kept until the next save stores
        // another ("Save As…" leaves it).
        property var completion: undefined

        objectName: "saveDialog"
        fileMode: Platform.FileDialog.SaveFile
        nameFilters: ["*.corvane"]
        defaultSuffix: "corvane"
        acceptLabel: "Save"
        currentFile: Platform.StandardPaths.writableLocation(Platform.StandardPaths.MusicLocation) + "/Untitled Project"
        onAccepted: root.saveChosen(file)
        onRejected: root.saveCancelled()
    }
    Platform.FileDialog {
        id: openDialog

        objectName: "openDialog"
        fileMode: Platform.FileDialog.OpenFile
        options: Platform.FileDialog.ReadOnly
        nameFilters: ["*.corvane"]
        acceptLabel: "Open"
        onAccepted: root.openChosen(file)
    }

    AboutWindow {
        id: aboutWindow

        objectName: "aboutWindow"
    }
    PreferencesWindow {
        id: preferencesWindow

        objectName: "preferencesWindow"
    }
    ExportWindow {
        id: exportWindow

        objectName: "exportWindow"
        onStartExport: function (format, sampleRate, channelCount) {
            root.startExport(format, sampleRate, channelCount);
        }
    }
}
