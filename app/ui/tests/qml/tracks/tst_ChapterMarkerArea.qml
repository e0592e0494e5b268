import QtQuick
import QtTest
import Tarnu.ViewModels 1.0

import "../../../qml/Tracks"

// The chapter strip's calls over fake chapters, in states the real project seldom reaches: two
// selected chapters, a press held on a flag, gestures while recording and playing. The fake
// list records every call and changes nothing.
Item {
    id: root

    width: 600
    height: 80

    ChapterMarkerArea {
        id: strip

        width: 600
        height: 39
    }
    FakeChapter {
        id: intro

        chapterId: 11
        title: "Intro"
        startAt: 10
    }
    FakeChapter {
        id: outro

        chapterId: 12
        title: "Outro"
        startAt: 20
    }
    SignalSpy {
        id: guideLine

        target: Project
        signalName: "indicatorLinePositionUpdated"
    }

    TestCase {
        name: "ChapterMarkerAreaCalls"
        when: windowShown

        property var chapters: null

        function flagOf(chapter: var): var {
            for (let i = 0; i < strip.children.length; ++i) {
                const child = strip.children[i];
                if (child.objectName === "chapterFlag" && child.chapter === chapter)
                    return child;
            }
            return null;
        }

        function init() {
            Project.pixelsPerSecond = 24;
            Project.isRecording = false;
            Project.isPlaying = false;
            chapters = findChild(strip, "chapters");
            chapters.clear();
            chapters.fakeCalls = [];
            intro.isSelected = false;
            outro.isSelected = false;
            chapters.append({ chapter: intro });
            chapters.append({ chapter: outro });
            tryVerify(() => flagOf(intro) !== null && flagOf(outro) !== null);
            guideLine.clear();
        }

        function test_flagsSitAtTheirStarts() {
            compare(flagOf(intro).x, 240);
            compare(flagOf(outro).x, 480);
            compare(flagOf(intro).y, 5);
            compare(flagOf(intro).height, 39 - 5 - 3);
            Project.pixelsPerSecond = 48;
            compare(flagOf(outro).x, 960);
        }

        function test_toolTipText() {
            compare(findChild(strip, "toolTip").text, "The Chapter Track\nAdd chapters by [Ctrl+Click].");
        }

        function test_gesturesWhileRecordingAndPlaying() {
            Project.isRecording = true;
            Project.isPlaying = true;
            mouseClick(strip, 120, 20, Qt.LeftButton, Qt.ControlModifier);
            mouseClick(strip, 60, 20);
            compare(chapters.fakeCalls, [{ name: "addChapterAt", args: [5] }, { name: "deselectChapter", args: [] }]);
        }

        function test_heldPressShowsTheGuideLine() {
            const flag = flagOf(intro);
            mousePress(flag, 5, 10);
            compare(chapters.fakeCallsOf("selectChapter"), [[11]]);
            tryVerify(() => guideLine.count === 1, 3000);
            compare(Array.from(guideLine.signalArguments[0]), [240, false]);
            mouseRelease(flag, 5, 10);
            compare(chapters.fakeCallsOf("shiftChapter"), [[11, 10]]);
            compare(Array.from(guideLine.signalArguments[1]), [240, true]);
        }

        function test_everySelectedFlagDeletesItsChapter() {
            intro.isSelected = true;
            outro.isSelected = true;
            Project.deleteSelectedChapter();
            compare(chapters.fakeCallsOf("deleteChapter"), [[11], [12]]);
        }

        function test_selectedFlagOnTop() {
            outro.isSelected = true;
            verify(flagOf(outro).z > flagOf(intro).z);
        }

        function test_renameCallsChangeTitleWithTheTextAsTyped() {
            intro.fakeCalls = [];
            root.Window.window.requestActivate();
            tryVerify(() => root.Window.active);
            mouseDoubleClickSequence(flagOf(intro), 5, 10);
            const field = findChild(flagOf(intro), "chapterTitle");
            tryVerify(() => field.activeFocus);
            keyClick(Qt.Key_Backspace);
            for (const character of " Intro ")
                keyClick(character);
            keyClick(Qt.Key_Return);
            compare(intro.fakeCallsOf("changeTitle"), [[" Intro "]]);
            verify(!field.activeFocus);
        }
    }
}
