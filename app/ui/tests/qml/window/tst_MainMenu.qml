import QtQuick
import QtQuick.Controls
import QtTest
import Tarnu.ViewModels
import "../../../qml"

// The menu bar over the fake project: the enabled rules while recording with everything else
// allowing, each shortcut firing its command once while not recording (and nothing while its
// item is disabled), the region and chapter variants of the edit commands, the texts that
// follow the transport, and keys that a focused text field takes first.
Item {
    id: scene

    // What the menu did, in order: its own signals and the project's request signals by name,
    // the project's calls as "call:<name>" (each as it lands in the fake's log).
    property var events: []

    width: 800
    height: 200

    MainMenu {
        id: menu

        width: parent.width
    }
    TextField {
        id: nameField

        y: 100
        width: 200
    }

    TestCase {
        id: testCase

        readonly property var menuSignals: ["importAudio", "exportAudio", "newProject", "saveProject", "saveProjectAs", "loadProject", "resetZoomLevel", "zoomIn", "zoomOut", "togglePlayback", "toggleRecording", "showPreferences", "showAbout", "selectClipsOnTrackFromPlayhead"]
        readonly property var projectSignals: ["allClipsSelected", "selectedClipsCutAtPlayhead", "seekToStart", "seekToEnd", "selectionRegionCopied", "selectionRegionCut", "selectionRegionDeleted", "deleteSelectedChapter"]

        // Every item with its shortcut and what it does while not recording.
        readonly property var items: [
            { action: "newProjectAction", keys: "Ctrl+N", events: ["newProject"] },
            { action: "openAction", keys: "Ctrl+O", events: ["loadProject"] },
            { action: "saveAction", keys: "Ctrl+S", events: ["saveProject"] },
            { action: "saveAsAction", keys: "Ctrl+Shift+S", events: ["saveProjectAs"] },
            { action: "importAction", keys: "Ctrl+I", events: ["importAudio"] },
            { action: "exportAction", keys: "Ctrl+Shift+E", events: ["exportAudio"] },
            { action: "undoAction", keys: "Ctrl+Z", events: ["call:undo"] },
            { action: "redoAction", keys: "Ctrl+Shift+Z", events: ["call:redo"] },
            { action: "copyAction", keys: "Ctrl+C", events: ["call:copySelectedClips"] },
            { action: "cutAction", keys: "Ctrl+X", events: ["call:cutSelectedClips"] },
            { action: "pasteAction", keys: "Ctrl+V", events: ["call:pasteSelectedClips"] },
            { action: "deleteAction", keys: "Backspace", events: ["call:deleteAllSelectedClips", "deleteSelectedChapter"] },
            { action: "preferencesAction", keys: "Ctrl+,", events: ["showPreferences"] },
            { action: "selectAllAction", keys: "Ctrl+A", events: ["allClipsSelected"] },
            { action: "selectFromPlayheadAction", keys: "Ctrl+Shift+A", events: ["selectClipsOnTrackFromPlayhead"] },
            { action: "splitSelectedAction", keys: "Ctrl+T", events: ["selectedClipsCutAtPlayhead(true)"] },
            { action: "splitAllAction", keys: "Ctrl+Shift+T", events: ["selectedClipsCutAtPlayhead(false)"] },
            { action: "playAction", keys: "Space", events: ["togglePlayback"] },
            { action: "recordAction", keys: "Ctrl+R", events: ["toggleRecording"] },
            { action: "seekToStartAction", keys: "Ctrl+Shift+[", events: ["seekToStart"] },
            { action: "seekToStartAction", keys: "Ctrl+{", events: ["seekToStart"] },
            { action: "seekToEndAction", keys: "Ctrl+Shift+]", events: ["seekToEnd"] },
            { action: "seekToEndAction", keys: "Ctrl+}", events: ["seekToEnd"] },
            { action: "zoomInAction", keys: "Ctrl+=", events: ["zoomIn"] },
            { action: "zoomOutAction", keys: "Ctrl+-", events: ["zoomOut"] },
            { action: "defaultZoomAction", keys: "Ctrl+0", events: ["resetZoomLevel"] }
        ]
        // Off while recording, even with clips, a clipboard and a history to act on.
        readonly property var offWhileRecording: ["importAction", "exportAction", "undoAction", "redoAction", "copyAction", "cutAction", "pasteAction", "deleteAction", "selectAllAction", "selectFromPlayheadAction", "splitSelectedAction", "splitAllAction", "seekToStartAction", "seekToEndAction"]

        function action(name: string): var {
            const found = findChild(menu, name);
            verify(found !== null, "no " + name);
            return found;
        }
        function log(name: string) {
            scene.events = scene.events.concat([name]);
        }
        function happened(): var {
            return scene.events;
        }
        function press(keys: string) {
            scene.events = [];
            Project.fakeCalls = [];
            keySequence(keys);
        }

        name: "MainMenu"
        when: windowShown

        function initTestCase() {
            for (const name of testCase.menuSignals)
                menu[name].connect(() => testCase.log(name));
            for (const name of testCase.projectSignals)
                Project[name].connect(function () {
                    testCase.log(arguments.length > 0 ? name + "(" + arguments[0] + ")" : name);
                });
            Project.fakeCallsChanged.connect(() => {
                const calls = Project.fakeCalls;
                if (calls.length > 0)
                    testCase.log("call:" + calls[calls.length - 1].name);
            });
            scene.Window.window.requestActivate();
            tryVerify(() => scene.Window.active);
        }
        function init() {
            Project.isRecording = false;
            Project.isPlaying = false;
            Project.canUndo = true;
            Project.canRedo = true;
            Project.canPaste = true;
            Project.hasSelectedClips = true;
            Project.hasSelectedChapters = false;
            Project.selectionRegionOn = false;
            Project.exportProgress = -1;
            scene.forceActiveFocus();
        }

        function test_recordingDisables() {
            Project.isRecording = true;
            for (const item of testCase.items) {
                const off = testCase.offWhileRecording.indexOf(item.action) >= 0;
                compare(action(item.action).enabled, !off, item.action);
                if (off) {
                    press(item.keys);
                    compare(happened(), [], item.keys + " while recording");
                }
            }
        }

        function test_shortcuts() {
            for (const item of testCase.items) {
                verify(action(item.action).enabled, item.action);
                press(item.keys);
                compare(happened(), item.events, item.keys);
            }
        }

        // Delete, Copy and Cut act on the region while there is one; a selected chapter alone
        // enables Delete.
        function test_editVariants_data() {
            return [
                { tag: "delete a region", keys: "Backspace", region: true, clips: false, chapters: false, events: ["selectionRegionDeleted"] },
                { tag: "copy a region", keys: "Ctrl+C", region: true, clips: false, chapters: false, events: ["selectionRegionCopied"] },
                { tag: "cut a region", keys: "Ctrl+X", region: true, clips: false, chapters: false, events: ["selectionRegionCut"] },
                { tag: "delete a chapter", keys: "Backspace", region: false, clips: false, chapters: true, events: ["call:deleteAllSelectedClips", "deleteSelectedChapter"] },
                { tag: "copy with a chapter only", keys: "Ctrl+C", region: false, clips: false, chapters: true, events: [] },
                { tag: "delete with nothing selected", keys: "Backspace", region: false, clips: false, chapters: false, events: [] }
            ];
        }
        function test_editVariants(data) {
            Project.selectionRegionOn = data.region;
            Project.hasSelectedClips = data.clips;
            Project.hasSelectedChapters = data.chapters;
            press(data.keys);
            compare(happened(), data.events);
        }

        function test_exportOffWhileExporting() {
            Project.exportProgress = 0.5;
            verify(!action("exportAction").enabled);
            press("Ctrl+Shift+E");
            compare(happened(), []);
            Project.exportProgress = -1;
            verify(action("exportAction").enabled);
        }

        function test_transportTexts() {
            compare(action("playAction").text, "Play");
            compare(action("recordAction").text, "Start Recording");
            Project.isPlaying = true;
            Project.isRecording = true;
            compare(action("playAction").text, "Stop");
            compare(action("recordAction").text, "Stop Recording");
        }

        // While a track's name is edited, Backspace and Space go to the field.
        function test_textFieldTakesKeys() {
            nameField.text = "Voice";
            nameField.forceActiveFocus();
            nameField.cursorPosition = nameField.text.length;
            press("Backspace");
            press("Space");
            compare(nameField.text, "Voic ");
            compare(happened(), []);
        }

        // The menus, their items in order and the separators between them.
        function test_layout() {
            const titles = [];
            for (let i = 0; i < menu.count; ++i)
                titles.push(menu.menuAt(i).title);
            compare(titles, ["File", "Edit", "Clips", "Control", "View", "Help"]);
            const texts = (menuIndex) => {
                const list = [];
                const m = menu.menuAt(menuIndex);
                for (let i = 0; i < m.count; ++i) {
                    const item = m.itemAt(i);
                    list.push(item instanceof MenuSeparator ? "-" : item.subMenu ? item.subMenu.title + ">" : item.text);
                }
                return list;
            };
            compare(texts(0), ["New Project", "Open…", "Open Recent>", "-", "Save", "Save As…", "-", "Import…", "Export…"]);
            compare(texts(1), ["Undo", "Redo", "-", "Copy", "Cut", "Paste", "Delete", "-", "Prefecences"]);
            compare(texts(2), ["Select All", "Select All From Playhead", "-", "Split Selected at Playhead", "Split All at Playhead"]);
            compare(texts(3), ["Play", "Start Recording", "-", "Seek to Start", "Seek to End"]);
            compare(texts(4), ["Zoom In", "Zoom Out", "Default Zoom Level"]);
            compare(texts(5), ["About", "-", "Community Forum", "Report a Problem"]);
            compare(action("recordAction").shortcut, "Ctrl+r");
            compare(action("preferencesAction").shortcut, "Ctrl+,");
        }

        function test_helpLinks() {
            Project.fakeCalls = [];
            scene.events = [];
            action("communityAction").trigger();
            action("feedbackAction").trigger();
            compare(Project.fakeCallsOf("openUrlInBrowser"), [["https://updates.corvane.invalid/community"], ["https://updates.corvane.invalid/feedback"]]);
        }
    }
}
