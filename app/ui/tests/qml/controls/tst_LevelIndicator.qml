import QtQuick
import QtTest
import "../../../qml/Controls"

Item {
    id: scene

    width: 200
    height: 150

    Rectangle {
        anchors.fill: parent
        color: "#23212b"
    }
    LevelIndicator {
        id: horizontal

        x: 10
        y: 10
        width: 101
        height: 6
        averageLevel: 0.1
        peakLevel: 0.5
    }
    LevelIndicator {
        id: vertical

        x: 130
        y: 10
        width: 6
        height: 101
        orientation: Qt.Vertical
        averageLevel: 0.1
        peakLevel: 0.5
    }
    TestCase {
        name: "LevelIndicator"
        when: windowShown

        function test_colourFollowsThePeak_data() {
            return [
                { tag: "0.849 green", peak: 0.849, colour: "#54cd7a" },
                { tag: "0.85 yellow", peak: 0.85, colour: "#ffdd5c" },
                { tag: "0.949 yellow", peak: 0.949, colour: "#ffdd5c" },
                { tag: "0.95 red", peak: 0.95, colour: "#ff6e6e" },
                { tag: "1.0 red", peak: 1.0, colour: "#ff6e6e" }
            ];
        }
        function test_colourFollowsThePeak(data) {
            for (const meter of [horizontal, vertical]) {
                meter.averageLevel = 0.2;
                meter.peakLevel = data.peak;
                verify(Qt.colorEqual(findChild(meter, "averageBar").color, data.colour), "average bar");
                verify(Qt.colorEqual(findChild(meter, "peakMark").color, data.colour), "peak mark");
            }
            // What is drawn: the low average bar in the peak's colour.
            const image = grabImage(horizontal);
            verify(Qt.colorEqual(image.pixel(2, 3), data.colour), String(image.pixel(2, 3)));
            verify(Qt.colorEqual(image.pixel(60, 3), "black"));
        }
        function test_horizontalGeometry() {
            horizontal.averageLevel = 0.3;
            horizontal.peakLevel = 0.5;
            const bar = findChild(horizontal, "averageBar");
            const mark = findChild(horizontal, "peakMark");
            compare(bar.x, 0);
            fuzzyCompare(bar.width, 0.3 * 101, 1e-9);
            compare(bar.height, 6);
            compare(mark.x, 0.5 * 100);
            compare(mark.width, 1);
            compare(mark.height, 6);
        }
        function test_verticalGeometry() {
            vertical.averageLevel = 0.25;
            vertical.peakLevel = 0.75;
            const bar = findChild(vertical, "averageBar");
            const mark = findChild(vertical, "peakMark");
            fuzzyCompare(bar.height, 0.25 * 101, 1e-9);
            fuzzyCompare(bar.y + bar.height, 101, 1e-9);
            compare(bar.width, 6);
            compare(mark.y, 0.25 * 100);
            compare(mark.height, 1);
            compare(mark.width, 6);
        }
    }
}
