import QtQuick
import QtTest
import Tarnu.ViewModels 1.0
import Tarnu.Views 1.0

// The fake modules as suites use them: enumeration values, recorded calls with the answers a
// test chose, request signals, list rows whose items reach a delegate's required property, the
// view context's file names, and the painted views' update count.
Item {
    id: root

    width: 200
    height: 100

    ChapterListViewModel {
        id: chapters

        project: Project
    }
    FakeChapter {
        id: intro

        chapterId: 7
        title: "Intro"
    }
    ListView {
        id: chapterView

        anchors.fill: parent
        model: chapters
        delegate: Item {
            required property var chapter

            width: 10
            height: 10
            Component.onCompleted: chapter.changeTitle("from the delegate")
        }
    }
    WaveformView {
        id: waveform

        audioEngine: AudioEngine
        sourceAudioId: "/x/a.wav"
        sourceRegionStart: 0
        sourceRegionEnd: 1
        pixelsPerSecond: 24
        fullSourceRegionStart: 0
        fullSourceRegionEnd: 1
        sourceFadeInDuration: 0
        sourceFadeOutDuration: 0
    }
    SignalSpy {
        id: deselectSpy

        target: Project
        signalName: "deselectChapter"
    }

    TestCase {
        name: "Fakes"
        when: windowShown

        function init() {
            Project.fakeCalls = [];
        }

        function test_enumerations() {
            compare(SelectionStyle.Empty, 0);
            verify(SelectionStyle.Toggle === 3);
            compare(PromptMessageType.TransientInfo, 1);
            verify(ProjectFileIOState.FileCorrupted === 1001);
            compare(ProjectFileIOState.AppOutdated, 1002);
        }

        function test_callsAreRecordedAndAnswered() {
            Project.fakeLoadResult = ProjectFileIOState.AppOutdated;
            compare(Project.loadProjectFrom("file:///x/p.corvane"), 1002);
            Project.loadPlugin("CorvaneFX:Gain", 2, 1);
            Project.fakeHasUnsavedChanges = true;
            verify(Project.hasUnsavedChanges());
            compare(Project.fakeCalls.map(call => call.name), ["loadProjectFrom", "loadPlugin", "hasUnsavedChanges"]);
            compare(Project.fakeCallsOf("loadPlugin"), [["CorvaneFX:Gain", 2, 1]]);
            compare(Project.getMasterTrackIndex(), -1);
        }

        function test_requestSignalsAreSignals() {
            deselectSpy.clear();
            Project.deselectChapter();
            compare(deselectSpy.count, 1);
        }

        function test_stateIsWhateverTheTestSays() {
            Project.isRecording = true;
            Project.isPlaying = true;
            Project.canPaste = true;
            verify(Project.isRecording && Project.isPlaying && Project.canPaste);
            Project.isRecording = false;
            Project.isPlaying = false;
            Project.canPaste = false;
            compare(Project.fxSlotBypassList, [true, true, true, true]);
        }

        function test_listRowsReachTheDelegate() {
            chapters.clear();
            intro.fakeCalls = [];
            chapters.append({ chapter: intro });
            compare(chapters.numberOfChapters, 1);
            verify(chapters.get(0).chapter === intro);
            tryCompare(intro, "fakeCalls", [{ name: "changeTitle", args: ["from the delegate"] }]);
            chapters.deselectChapter();
            compare(chapters.fakeCallsOf("deselectChapter"), [[]]);
        }

        function test_viewContext_data() {
            return [
                { tag: "path", path: "/x/take.one.wav", name: "take.one", withExtension: "take.one.wav" },
                { tag: "hash and space", path: "/x/a #1.wav", name: "a #1", withExtension: "a #1.wav" },
                { tag: "no suffix", path: "/x/notes", name: "notes", withExtension: "notes" }
            ];
        }
        function test_viewContext(data) {
            compare(ViewContext.getFileName(data.path), data.name);
            compare(ViewContext.getFileNameWithExtension(data.path), data.withExtension);
            const url = ViewContext.urlFromLocalFile(data.path);
            compare(ViewContext.getFileName(url), data.name);
            compare(ViewContext.getFileNameWithExtension(url), data.withExtension);
        }

        function test_viewContextUrlAndSizes() {
            compare(String(ViewContext.urlFromLocalFile("/x/a#b?%.wav")), "file:///x/a%23b%3F%25.wav");
            compare(ViewContext.getFileName(Qt.resolvedUrl("https://example.org/a.wav")), "");
            compare(ViewContext.portableFontPointSize(12), 9);
            compare(ViewContext.platformSpecificKeyName("Ctrl"), "Ctrl");
        }

        function test_paintedViewsCountUpdates() {
            const before = waveform.fakeUpdateCount;
            waveform.update();
            compare(waveform.fakeUpdateCount, before + 1);
        }
    }
}
