import QtQuick
import QtTest
import Tarnu.ViewModels 1.0
import Tarnu.Views 1.0
import Tarnu.Testing 1.0

import "../../qml/Tracks"

// The chapter strip over the real chapter list and controller: adding by Ctrl+Click and by the
// strip's menu, selecting (which clears a clip selection), dragging with the guide line,
// renaming committed by Enter only, the project's delete and deselect requests, and all of it
// while recording. Every value is read back through the controller (the flags' chapter items
// read it on access).
Item {
    id: root

    width: 900
    height: 120

    ChapterMarkerArea {
        id: strip

        width: 900
        height: 39
    }
    TextInput {
        id: elsewhere

        y: 60
        width: 100
        height: 20
    }
    TrackListViewModel {
        id: tracks

        project: Project
    }
    SignalSpy {
        id: guideLine

        target: Project
        signalName: "indicatorLinePositionUpdated"
    }

    TestCase {
        id: test

        name: "ChapterMarkerArea"
        when: windowShown

        readonly property real middle: 20

        // The flags by start, the strip's row objects at the time.
        function flags(): var {
            const found = [];
            for (let i = 0; i < strip.children.length; ++i) {
                const child = strip.children[i];
                if (child.objectName === "chapterFlag" && child.chapter !== null)
                    found.push(child);
            }
            return found.sort((a, b) => a.chapter.startAt - b.chapter.startAt);
        }
        function waitForFlags(count: int): var {
            tryVerify(() => flags().length === count, 2000, "flags: " + flags().length + ", expected " + count);
            return flags();
        }
        function addAt(x: real): var {
            const before = flags().length;
            mouseClick(strip, x, middle, Qt.LeftButton, Qt.ControlModifier);
            const all = waitForFlags(before + 1);
            return all.find(flag => Math.abs(flag.chapter.startAt - x / Project.pixelsPerSecond) < 1e-9);
        }
        function titleOf(flag: var): var {
            return findChild(flag, "chapterTitle");
        }
        function startRenaming(flag: var) {
            mouseDoubleClickSequence(flag, 5, flag.height / 2);
            tryVerify(() => titleOf(flag).activeFocus);
        }
        function type(text: string) {
            for (const character of text)
                keyClick(character);
        }
        function labelColour(flag: var): color {
            const picture = grabImage(root);
            return picture.pixel(flag.x + 5, strip.y + flag.y + flag.height / 2);
        }

        function initTestCase() {
            root.Window.window.requestActivate();
            tryVerify(() => root.Window.active);
        }
        function init() {
            if (Project.isRecording)
                Project.stopRecording();
            Rig.resetProject();
            Project.pixelsPerSecond = 24;
            Rig.ticks(1);
            waitForFlags(0);
            guideLine.clear();
            elsewhere.forceActiveFocus();
        }
        function cleanup() {
            if (Project.isRecording)
                Project.stopRecording();
            Rig.ticks(1);
        }

        function test_ctrlClickAddsAnUntitledChapter() {
            compare(Project.pixelsPerSecond, 24);
            const flag = addAt(480);
            compare(flag.chapter.startAt, 20);
            compare(flag.chapter.title, "Untitled Chapter");
            compare(titleOf(flag).text, "Untitled Chapter");
            compare(flag.x, 480);
        }

        function test_menuAddsAtThePointer() {
            mouseClick(strip, 240, middle, Qt.RightButton);
            const item = findChild(strip, "addChapterItem");
            tryVerify(() => item.visible && findChild(strip, "stripMenu").opened);
            mouseClick(item);
            const all = waitForFlags(1);
            compare(all[0].chapter.startAt, 10);
        }

        function test_plainClickDeselects() {
            const flag = addAt(480);
            mousePress(flag, 5, flag.height / 2);
            mouseRelease(flag, 5, flag.height / 2);
            tryVerify(() => flag.chapter.isSelected);
            mouseClick(strip, 100, middle);
            tryVerify(() => !flag.chapter.isSelected);
        }

        function test_pressSelectsAndClearsTheClipSelection() {
            const tone = Rig.makeTone("selected.wav", 1, 0.5);
            verify(tone !== "");
            Project.importAudioFile(ViewContext.urlFromLocalFile(tone), 0, 0);
            tryVerify(() => Project.endOfProjectInSeconds >= 6 - 1e-6, 10000);
            tracks.selectClips(0, 0, 0, 1, SelectionStyle.Mono);
            tryVerify(() => Project.hasSelectedClips);

            const flag = addAt(480);
            verify(Qt.colorEqual(labelColour(flag), "#5063e7"), "plain label " + labelColour(flag));
            mousePress(flag, 5, flag.height / 2);
            tryVerify(() => flag.chapter.isSelected);
            verify(!Project.hasSelectedClips);
            mouseRelease(flag, 5, flag.height / 2);
            tryVerify(() => Qt.colorEqual(labelColour(flag), "#329a53"), 2000, "selected label " + labelColour(flag));
            verify(flag.z > 0);
        }

        function test_dragMovesTheChapter_data() {
            return [
                { tag: "48 px right", by: 48, start: 22 },
                { tag: "far left stops at 0", by: -2000, start: 0 }
            ];
        }
        function test_dragMovesTheChapter(data) {
            const flag = addAt(480);
            const y = flag.y + flag.height / 2;
            mousePress(strip, 485, y);
            mouseMove(strip, 485 + data.by / 2, y, -1, Qt.LeftButton);
            mouseMove(strip, 485 + data.by, y, -1, Qt.LeftButton);
            verify(guideLine.count >= 1);
            for (let i = 0; i < guideLine.count; ++i)
                compare(guideLine.signalArguments[i][1], false, "emission " + i + " during the drag");
            compare(guideLine.signalArguments[guideLine.count - 1][0], Math.max(0, 480 + data.by));
            mouseRelease(strip, 485 + data.by, y);
            compare(flag.chapter.startAt, data.start);
            const last = guideLine.signalArguments[guideLine.count - 1];
            compare(last[1], true);
            compare(last[0], data.start * 24);
            compare(guideLine.signalArguments.filter(args => args[1]).length, 1);
        }

        function test_releaseWithoutDragKeepsTheStart() {
            const flag = addAt(481);
            const start = flag.chapter.startAt;
            mousePress(flag, 5, flag.height / 2);
            mouseRelease(flag, 5, flag.height / 2);
            verify(flag.chapter.startAt === start, flag.chapter.startAt + " after a click, was " + start);
            const released = guideLine.signalArguments.filter(args => args[1]);
            compare(released.length, 1);
        }

        function test_rename_data() {
            return [
                { tag: "title", typed: "Intro", finish: Qt.Key_Return, title: "Intro", kept: true },
                { tag: "leading blanks kept", typed: "  Intro", finish: Qt.Key_Enter, title: "  Intro", kept: true },
                { tag: "empty deletes", typed: "", finish: Qt.Key_Return, title: "", kept: false },
                { tag: "blanks delete", typed: "   ", finish: Qt.Key_Return, title: "", kept: false },
                { tag: "escape stores nothing", typed: "Other", finish: Qt.Key_Escape, title: "Untitled Chapter", kept: true },
                { tag: "focus change stores nothing", typed: "Other", finish: -1, title: "Untitled Chapter", kept: true }
            ];
        }
        function test_rename(data) {
            const flag = addAt(480);
            startRenaming(flag);
            const field = titleOf(flag);
            compare(field.selectedText, "Untitled Chapter");
            keyClick(Qt.Key_Backspace);
            type(data.typed);
            compare(field.text, data.typed);
            if (data.finish === -1)
                elsewhere.forceActiveFocus();
            else
                keyClick(data.finish);
            if (!data.kept) {
                waitForFlags(0);
                return;
            }
            const after = waitForFlags(1)[0];
            compare(after.chapter.title, data.title);
            compare(titleOf(after).text, data.title);
            verify(!titleOf(after).enabled, "the title is editable only while renaming");
            compare(titleOf(after).selectedText, "");
        }

        function test_menuRenamesAndDeletes() {
            const flag = addAt(480);
            mouseClick(flag, 5, flag.height / 2, Qt.RightButton);
            const rename = findChild(strip, "renameChapterItem");
            tryVerify(() => rename.visible && findChild(strip, "flagMenu").opened);
            mouseClick(rename);
            tryVerify(() => titleOf(flag).activeFocus);
            type("Outro");
            keyClick(Qt.Key_Return);
            tryCompare(flag.chapter, "title", "Outro");

            mouseClick(flag, 5, flag.height / 2, Qt.RightButton);
            const remove = findChild(strip, "deleteChapterItem");
            tryVerify(() => remove.visible && findChild(strip, "flagMenu").opened);
            mouseClick(remove);
            waitForFlags(0);
        }

        function test_projectRequests() {
            addAt(240);
            const flag = addAt(480);
            mousePress(flag, 5, flag.height / 2);
            mouseRelease(flag, 5, flag.height / 2);
            tryVerify(() => flag.chapter.isSelected);
            Project.deselectChapter();
            verify(!flag.chapter.isSelected);
            mousePress(flag, 5, flag.height / 2);
            mouseRelease(flag, 5, flag.height / 2);
            Project.deleteSelectedChapter();
            const left = waitForFlags(1);
            compare(left[0].chapter.startAt, 10);
        }

        function test_usableWhileRecording() {
            Project.startRecording();
            verify(Project.isRecording);
            const flag = addAt(480);
            compare(flag.chapter.startAt, 20);
            const y = flag.y + flag.height / 2;
            mousePress(strip, 485, y);
            mouseMove(strip, 509, y, -1, Qt.LeftButton);
            mouseMove(strip, 533, y, -1, Qt.LeftButton);
            mouseRelease(strip, 533, y);
            compare(flag.chapter.startAt, 22);
            startRenaming(flag);
            type("Live");
            keyClick(Qt.Key_Return);
            compare(flag.chapter.title, "Live");
            verify(Project.isRecording);
        }
    }
}
