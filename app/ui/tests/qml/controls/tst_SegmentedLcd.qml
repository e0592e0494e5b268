import QtQuick
import QtTest
import "../../../qml/Controls"

Item {
    id: scene

    width: 120
    height: 60

    Rectangle {
        anchors.fill: parent
        color: "#18171c"
    }
    // Straight in the scene: grabImage takes an item's place in its parent as its place in the
    // window.
    SegmentedLcdDigit {
        id: digit

        x: 4
        y: 4
        width: 16
        height: 32
        value: 8
    }
    SegmentedLcdColon {
        id: colon

        x: 20
        y: 4
        width: 8
        height: 32
        toggledOn: true
    }
    SegmentedLcdDot {
        id: dot

        x: 28
        y: 4
        width: 8
        height: 32
        toggledOn: false
    }
    TestCase {
        name: "SegmentedLcd"
        when: windowShown

        function fileName(image) {
            const source = String(image.source);
            return source.substring(source.lastIndexOf("/") + 1);
        }

        function test_digits_data() {
            const rows = [{ tag: "-1", value: -1, file: "null@2x.png" }, { tag: "10", value: 10, file: "null@2x.png" }];
            for (let value = 0; value <= 9; ++value)
                rows.push({ tag: String(value), value: value, file: value + "@2x.png" });
            return rows;
        }
        function test_digits(data) {
            digit.value = data.value;
            compare(fileName(digit), data.file);
            tryCompare(digit, "status", Image.Ready);
            compare(digit.sourceSize.width, 32);
            compare(digit.sourceSize.height, 64);
        }
        function test_colonAndDot() {
            colon.toggledOn = true;
            compare(fileName(colon), "colon-on@2x.png");
            colon.toggledOn = false;
            compare(fileName(colon), "colon-off@2x.png");
            dot.toggledOn = true;
            compare(fileName(dot), "dot-on@2x.png");
            dot.toggledOn = false;
            compare(fileName(dot), "dot-off@2x.png");
            tryCompare(dot, "status", Image.Ready);
            tryCompare(colon, "status", Image.Ready);
        }
        function test_aLitDigitShowsTheLcdGreen() {
            digit.value = 8;
            tryCompare(digit, "status", Image.Ready);
            const image = grabImage(digit);
            // The middle segment's centre.
            verify(Qt.colorEqual(image.pixel(8, 16), "#54cd7a"), String(image.pixel(8, 16)));
            digit.value = 1;
            tryCompare(digit, "status", Image.Ready);
            verify(!Qt.colorEqual(grabImage(digit).pixel(8, 16), "#54cd7a"));
        }
    }
}
