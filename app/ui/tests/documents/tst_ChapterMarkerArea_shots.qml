import QtQuick
import QtTest
import Tarnu.ViewModels 1.0
import Tarnu.Testing 1.0

import "../../qml/Tracks"

// The chapter strip on the header bar's colour at 24 pixels per second: three flags, the middle
// one selected, the last with a long title, and the first being renamed (two letters selected).
// Asserts nothing.
Rectangle {
    id: root

    width: 1200
    height: 39
    color: "#23212b"

    ChapterMarkerArea {
        id: strip

        anchors.fill: parent
    }

    TestCase {
        name: "ChapterMarkerAreaShots"
        when: windowShown

        function flags(): var {
            const found = [];
            for (let i = 0; i < strip.children.length; ++i)
                if (strip.children[i].objectName === "chapterFlag")
                    found.push(strip.children[i]);
            return found.sort((a, b) => a.x - b.x);
        }

        function test_strip() {
            root.Window.window.requestActivate();
            tryVerify(() => root.Window.active);
            Rig.resetProject();
            Project.pixelsPerSecond = 24;
            for (const x of [48, 300, 560])
                mouseClick(strip, x, 20, Qt.LeftButton, Qt.ControlModifier);
            tryVerify(() => flags().length === 3);
            flags()[2].chapter.changeTitle("Interview with the guest about the history of the harbour");
            const middle = flags()[1];
            const first = flags()[0];
            mouseDoubleClickSequence(first, 5, 10);
            const field = findChild(first, "chapterTitle");
            tryVerify(() => field.activeFocus);
            for (const character of "Opening")
                keyClick(character);
            keyClick(Qt.Key_Left);
            keyClick(Qt.Key_Left, Qt.ShiftModifier);
            keyClick(Qt.Key_Left, Qt.ShiftModifier);
            // Selected through the list, which leaves the renamed title its focus.
            findChild(strip, "chapters").selectChapter(middle.chapter.chapterId);
            tryVerify(() => middle.chapter.isSelected && field.activeFocus);
            waitForRendering(root);
            Rig.saveShot(root, "chapter-strip");
        }
    }
}
