import QtQuick
import QtTest
import "../../../qml/Controls"

Item {
    id: scene

    width: 300
    height: 200

    MouseArea {
        id: underneath

        property int presses: 0

        anchors.fill: area
        onPressed: presses += 1
    }
    DragableMouseArea {
        id: area

        property var events: []

        x: 50
        y: 50
        width: 200
        height: 100
        onOffsetChanged: function (pixels, currentPoint, isReleased) {
            events.push({ pixels: pixels, x: currentPoint.x, released: isReleased });
        }
    }
    TestCase {
        name: "DragableMouseArea"
        when: windowShown

        function init() {
            area.events = [];
            underneath.presses = 0;
        }

        function test_twoPixelsEmitNothing() {
            mousePress(area, 10, 10);
            mouseMove(area, 12, 10, -1, Qt.LeftButton);
            mouseMove(area, 12, 12, -1, Qt.LeftButton);
            mouseRelease(area, 12, 12);
            compare(area.events.length, 0);
            verify(!area.thresholdFlag);
        }
        function test_threePixelsStartTheDrag() {
            mousePress(area, 10, 10);
            mouseMove(area, 12, 10, -1, Qt.LeftButton);
            compare(area.events.length, 0);
            mouseMove(area, 13, 10, -1, Qt.LeftButton);
            compare(area.events.length, 1);
            compare(area.events[0].pixels, 3);
            compare(area.events[0].released, false);
            mouseMove(area, 20, 11, -1, Qt.LeftButton);
            compare(area.events.length, 2);
            compare(area.events[1].pixels, 10);
            mouseRelease(area, 21, 11);
            compare(area.events.length, 3);
            compare(area.events[2].pixels, 11);
            compare(area.events[2].released, true);
            compare(underneath.presses, 0);
        }
        function test_aVerticalDragPassesTheThreshold() {
            mousePress(area, 10, 10);
            mouseMove(area, 10, 13, -1, Qt.LeftButton);
            compare(area.events.length, 1);
            compare(area.events[0].pixels, 0);
            mouseRelease(area, 10, 13);
        }
        function test_modifiedPressesReachTheItemBelow_data() {
            return [
                { tag: "Shift", modifier: Qt.ShiftModifier },
                { tag: "Ctrl", modifier: Qt.ControlModifier },
                { tag: "Alt", modifier: Qt.AltModifier }
            ];
        }
        function test_modifiedPressesReachTheItemBelow(data) {
            mousePress(area, 10, 10, Qt.LeftButton, data.modifier);
            mouseMove(area, 30, 10, -1, Qt.LeftButton, data.modifier);
            mouseRelease(area, 30, 10, Qt.LeftButton, data.modifier);
            compare(underneath.presses, 1);
            compare(area.events.length, 0);
        }
    }
}
