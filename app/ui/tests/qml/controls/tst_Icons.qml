import QtQuick
import QtTest
import "../../../qml/Icons"

Item {
    id: scene

    width: 240
    height: 60

    Rectangle {
        anchors.fill: parent
        color: "black"
    }
    // Straight in the scene: grabImage takes an item's place in its parent as its place in the
    // window.
    PlayIcon {
        id: play

        x: 4
        y: 4
        width: 32
        height: 32
    }
    PauseIcon {
        id: pause

        x: 44
        y: 4
        width: 32
        height: 32
    }
    CircleIcon {
        id: circle

        x: 84
        y: 4
        width: 32
        height: 32
    }
    PlusIcon {
        id: plus

        x: 124
        y: 4
        width: 32
        height: 32
    }
    PlayIcon {
        id: late

        x: 164
        y: 4
        width: 0
        height: 0
    }
    TestCase {
        name: "Icons"
        when: windowShown

        // Whether the icon shows the colour (white by default) at (x, y). The first frame of a
        // canvas may come after the window's: the positive checks wait for it.
        function filled(icon, x, y, colour) {
            return Qt.colorEqual(grabImage(icon).pixel(x, y), colour === undefined ? "white" : colour);
        }

        function test_play() {
            tryVerify(() => filled(play, 2, 16), 5000, "painted");
            verify(filled(play, 2, 16), "left middle");
            verify(filled(play, 28, 16), "near the point");
            verify(!filled(play, 30, 2), "top right");
            verify(!filled(play, 30, 29), "bottom right");
        }
        function test_pause() {
            tryVerify(() => filled(pause, 6, 16), 5000, "painted");
            // Strokes of 12 (3/8 of 32) at each side, a gap of 8 (a quarter) between.
            for (const x of [1, 6, 11, 20, 26, 30])
                verify(filled(pause, x, 16), "stroke at " + x);
            for (const x of [12, 14, 16, 19])
                verify(!filled(pause, x, 16), "gap at " + x);
        }
        function test_circle() {
            tryVerify(() => filled(circle, 16, 16), 5000, "painted");
            verify(filled(circle, 16, 16));
            verify(filled(circle, 2, 16));
            verify(!filled(circle, 1, 1));
            verify(!filled(circle, 30, 30));
        }
        function test_plus() {
            tryVerify(() => filled(plus, 16, 16), 5000, "painted");
            verify(filled(plus, 2, 16), "centre row");
            verify(filled(plus, 30, 16), "centre row");
            verify(filled(plus, 16, 2), "centre column");
            verify(filled(plus, 16, 30), "centre column");
            verify(!filled(plus, 1, 1));
            verify(!filled(plus, 10, 10));
        }
        function test_aNewColourIsDrawn() {
            circle.fillColor = "#ff6e6e";
            tryVerify(() => filled(circle, 16, 16, "#ff6e6e"), 5000, "the new colour is painted");
            circle.fillColor = "white";
            tryVerify(() => filled(circle, 16, 16), 5000);
        }
        function test_aResizedIconIsDrawnAtItsNewSize() {
            late.width = 32;
            late.height = 32;
            tryVerify(() => filled(late, 2, 16), 5000, "drawn once it has a size");
            late.width = 48;
            late.height = 48;
            tryVerify(() => filled(late, 2, 24) && filled(late, 44, 24), 5000, "drawn again at the new size");
        }
    }
}
