import QtQuick
import QtTest
import Tarnu.ViewModels
import "../../../qml/Header"
import "../../../qml/Header/TimeText.js" as TimeText

// The time text of a playhead position, and the time display's twelve positions showing it.
Item {
    id: scene

    width: 260
    height: 80

    TimeLabel {
        id: label

        x: 10
        y: 10
    }

    TestCase {
        name: "TimeLabel"
        when: windowShown

        function cleanup() {
            Project.playheadPositionInSeconds = 0;
        }

        function test_text_data() {
            return [
                { tag: "zero", seconds: 0, text: "00:00:00.000" },
                { tag: "hours, minutes, seconds and a half", seconds: 3725.5, text: "01:02:05.500" },
                { tag: "rounds up into the next minute", seconds: 59.9996, text: "00:01:00.000" },
                { tag: "rounds half a millisecond up", seconds: 0.0005, text: "00:00:00.001" },
                { tag: "the largest two-digit hour", seconds: 359999.999, text: "99:59:59.999" },
                { tag: "rounds into the next hour", seconds: 3599.9999, text: "01:00:00.000" },
                { tag: "not a number", seconds: NaN, text: "00:00:00.000" },
                { tag: "negative", seconds: -2, text: "00:00:00.000" }
            ];
        }
        function test_text(data) {
            compare(TimeText.timeText(data.seconds), data.text);
        }

        // Each position shows the image of the character at its place in the text.
        function test_positions() {
            compare(label.width, 236);
            compare(label.height, 56);
            Project.playheadPositionInSeconds = 3725.5;
            compare(label.text, "01:02:05.500");
            const text = label.text;
            let right = 0;
            for (let position = 0; position < 12; ++position) {
                const item = findChild(label, "position" + position);
                verify(item !== null, "position " + position);
                const source = String(item.source);
                const character = text.charAt(position);
                const image = character === ":" ? "colon-on" : character === "." ? "dot-on" : character;
                verify(source.endsWith("/SegmentedLCD/" + image + "@2x.png"), position + ": " + source);
                compare(item.width, character === ":" || character === "." ? 8 : 16, "width at " + position);
                compare(item.height, 32);
                if (position > 0)
                    compare(item.mapToItem(label, 0, 0).x, right + 4, "spacing before " + position);
                right = item.mapToItem(label, 0, 0).x + item.width;
            }
            compare(findChild(label, "position0").mapToItem(label, 0, 0).x, 12);
            compare(right, 236 - 12);
            // The display follows the playhead.
            Project.playheadPositionInSeconds = 0.25;
            verify(String(findChild(label, "position10").source).endsWith("/5@2x.png"));
            verify(String(findChild(label, "position1").source).endsWith("/0@2x.png"));
        }
    }
}
