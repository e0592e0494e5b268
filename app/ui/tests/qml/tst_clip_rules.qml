import QtQuick
import QtTest

import "../../qml/Tracks/ClipRules.js" as Rules

// A clip's arithmetic, as tables: the trim limits (the source's bounds and the shortest clip),
// the row step of a move, the marquee's touch and the split's strict inside.
TestCase {
    name: "ClipRules"

    // A clip showing 2 to 3 s of a 5-second source: the left edge's offset after a further drag
    // of d seconds, from the offset it has so far.
    function test_trimStartOffset_data() {
        return [
            { tag: "inside the clip", offset: 0, d: 0.25, expected: 0.25 },
            { tag: "adds to the offset so far", offset: 0.25, d: 0.25, expected: 0.5 },
            { tag: "out to the source's start", offset: 0, d: -2, expected: -2 },
            { tag: "past the source's start", offset: 0, d: -3, expected: -2 },
            { tag: "exactly the shortest clip left", offset: 0, d: 0.9995, expected: 0.9995 },
            { tag: "within the shortest clip of the right edge", offset: 0, d: 0.9998, expected: 0.9995 },
            { tag: "onto the right edge", offset: 0, d: 1, expected: 0.9995 },
            { tag: "past the right edge", offset: 0.5, d: 2, expected: 0.9995 },
        ];
    }
    function test_trimStartOffset(data) {
        fuzzyCompare(Rules.trimStartOffset(2, 3, data.offset, data.d), data.expected, 1e-12);
    }

    // The right edge of the same clip.
    function test_trimEndOffset_data() {
        return [
            { tag: "inside the clip", offset: 0, d: -0.25, expected: -0.25 },
            { tag: "out to the source's end", offset: 0, d: 2, expected: 2 },
            { tag: "past the source's end", offset: 1, d: 2, expected: 2 },
            { tag: "within the shortest clip of the left edge", offset: 0, d: -0.9998, expected: -0.9995 },
            { tag: "onto the left edge", offset: 0, d: -1, expected: -0.9995 },
            { tag: "past the left edge", offset: -0.5, d: -2, expected: -0.9995 },
        ];
    }
    function test_trimEndOffset(data) {
        fuzzyCompare(Rules.trimEndOffset(2, 3, 5, data.offset, data.d), data.expected, 1e-12);
    }

    // A pointer within 6 px of a 142-px clip keeps its row.
    function test_trackStep_data() {
        return [
            { tag: "inside", y: 70, step: 0 },
            { tag: "6 below", y: 148, step: 0 },
            { tag: "more than 6 below", y: 149, step: 1 },
            { tag: "6 above", y: -6, step: 0 },
            { tag: "more than 6 above", y: -7, step: -1 },
        ];
    }
    function test_trackStep(data) {
        compare(Rules.trackStep(data.y, 142), data.step);
    }

    // A clip on row 2 from 4 to 6 s.
    function test_marqueeTouches_data() {
        return [
            { tag: "overlapping", rows: [2, 2], times: [5, 7], touches: true },
            { tag: "covering", rows: [0, 5], times: [0, 100], touches: true },
            { tag: "ending where the clip starts", rows: [2, 2], times: [3, 4], touches: false },
            { tag: "starting where the clip ends", rows: [2, 2], times: [6, 7], touches: false },
            { tag: "rows above", rows: [0, 1], times: [0, 100], touches: false },
            { tag: "rows below", rows: [3, 4], times: [0, 100], touches: false },
        ];
    }
    function test_marqueeTouches(data) {
        compare(Rules.marqueeTouches(data.rows[0], data.rows[1], data.times[0], data.times[1], 2, 4, 6), data.touches);
    }

    function test_strictlyInside() {
        verify(!Rules.strictlyInside(2, 6, 2), "at the start");
        verify(Rules.strictlyInside(2, 6, 4), "inside");
        verify(!Rules.strictlyInside(2, 6, 6), "at the end");
    }

    function test_overlapsRange_data() {
        return [
            { tag: "inside", left: 100, right: 200, visible: true },
            { tag: "straddling the start", left: 40, right: 60, visible: true },
            { tag: "straddling the end", left: 290, right: 400, visible: true },
            { tag: "covering the range", left: 0, right: 1000, visible: true },
            { tag: "ending at the start", left: 10, right: 50, visible: false },
            { tag: "starting at the end", left: 300, right: 320, visible: false },
            { tag: "left of the range", left: 0, right: 20, visible: false },
            { tag: "right of the range", left: 500, right: 520, visible: false }
        ];
    }

    function test_overlapsRange(data) {
        compare(Rules.overlapsRange(data.left, data.right, 50, 300), data.visible);
    }
}
