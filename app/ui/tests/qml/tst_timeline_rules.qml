import QtQuick
import QtTest

import "../../qml/Tracks/TimelineRules.js" as Rules

// The track area's arithmetic, row by row: zoom, wheel, scroll clamps, the visible range,
// following the playhead, the marquee, the selection region, the mini-map, the playhead and the
// drop target. compare() of numbers is fuzzy (1e-5); rows that need an exact value say so.
TestCase {
    name: "TimelineRules"

    // Exact equality, for values that must not be off by a last bit (or be -0 for 0).
    function same(actual, expected, what) {
        verify(Object.is(actual, expected), what + ": " + actual + ", expected " + expected);
    }

    function compareOrNull(actual, expected, what) {
        if (expected === null)
            verify(actual === null, what + ": " + actual + ", expected null");
        else
            fuzzyCompare(actual, expected, 1e-9, what);
    }

    // ---- zoom

    function test_zoom_round_trip_data() {
        return [
            { tag: "smallest scale", scale: 0.25, value: 0 },
            { tag: "default scale", scale: 24, value: Math.log2(24) + 2 },
            { tag: "largest scale", scale: 24000, value: Math.log2(24000) + 2 }
        ];
    }

    function test_zoom_round_trip(data) {
        fuzzyCompare(Rules.zoomValueForScale(data.scale), data.value, 1e-12, "zoom value");
        fuzzyCompare(Rules.scaleForZoomValue(data.value), data.scale, data.scale * 1e-12, "scale");
    }

    function test_zoom_limits() {
        same(Rules.zoomValueMin, 0, "smallest zoom value");
        same(Rules.zoomValueMax, Math.log2(24000) + 2, "largest zoom value");
    }

    function test_clamp_zoom_value_data() {
        var max = Math.log2(24000) + 2;
        return [
            { tag: "below the smallest", value: -0.5, expected: 0 },
            { tag: "the smallest", value: 0, expected: 0 },
            { tag: "inside", value: 7.25, expected: 7.25 },
            { tag: "the largest", value: max, expected: max },
            { tag: "above the largest", value: max + 0.5, expected: max }
        ];
    }

    function test_clamp_zoom_value(data) {
        same(Rules.clampZoomValue(data.value), data.expected, "clamped value");
    }

    function test_zoom_step_data() {
        return [
            { tag: "+0.5 at the largest scale", scale: 24000, delta: 0.5, expected: 24000, exact: true },
            { tag: "+0.1 at the largest scale", scale: 24000, delta: 0.1, expected: 24000, exact: true },
            { tag: "-0.5 at the smallest scale", scale: 0.25, delta: -0.5, expected: 0.25, exact: true },
            { tag: "+0.5 towards the largest scale", scale: 20000, delta: 0.5, expected: 24000, exact: true },
            { tag: "+0.5 from the default", scale: 24, delta: 0.5, expected: 24 * Math.SQRT2, exact: false },
            { tag: "-0.1 from 100", scale: 100, delta: -0.1, expected: 100 / Math.pow(2, 0.1), exact: false }
        ];
    }

    function test_zoom_step(data) {
        var scale = Rules.steppedScale(data.scale, data.delta);
        if (data.exact)
            same(scale, data.expected, "scale");
        else
            fuzzyCompare(scale, data.expected, data.expected * 1e-12, "scale");
    }

    // Reset Zoom and the menu's steps pass no anchor: the playhead comes to the view's middle.
    function test_reset_zoom_data() {
        return [
            { tag: "even view width", oldScale: 2400, oldOffset: 31000, playhead: 100, viewWidth: 1280 },
            { tag: "odd view width", oldScale: 1, oldOffset: 0, playhead: 100, viewWidth: 1279 },
            { tag: "playhead between pixels", oldScale: 24, oldOffset: 900, playhead: 123.456, viewWidth: 1000 }
        ];
    }

    function test_reset_zoom(data) {
        var scale = Rules.defaultScale;
        same(scale, 24, "default scale");
        var offset = Rules.clampHorizontal(
                    Rules.zoomOffset(data.oldScale, data.oldOffset, scale, null, data.playhead, data.viewWidth),
                    Rules.contentWidth(scale, 600), data.viewWidth);
        var x = Rules.playheadX(data.playhead, scale, offset);
        verify(Math.abs(x - data.viewWidth / 2) <= 0.5, "playhead at " + x + " in a view " + data.viewWidth + " wide");
    }

    function test_anchored_zoom_data() {
        return [
            { tag: "in at 24 px/s", scale: 24, offset: 480, pointerX: 300, delta: 0.1 },
            { tag: "out at 24 px/s", scale: 24, offset: 480, pointerX: 300, delta: -0.1 },
            { tag: "in far into the project", scale: 1000, offset: 123456, pointerX: 17, delta: 0.1 },
            { tag: "out at the view's right edge", scale: 300, offset: 90000, pointerX: 1279, delta: -0.1 },
            { tag: "anchor at time 0 is an anchor", scale: 24, offset: 0, pointerX: 0, delta: 0.1 }
        ];
    }

    // The time under the pointer keeps its place while the scale changes by exactly 2^0.1; the
    // playhead plays no part when there is an anchor.
    function test_anchored_zoom(data) {
        var anchor = Rules.timeAt(data.pointerX, data.offset, data.scale);
        var scale = Rules.steppedScale(data.scale, data.delta);
        fuzzyCompare(scale / data.scale, Math.pow(2, data.delta), 1e-12, "scale ratio");
        var offset = Rules.zoomOffset(data.scale, data.offset, scale, anchor, 999, 1280);
        fuzzyCompare(anchor * scale - offset, anchor * data.scale - data.offset, 1e-6, "anchor on screen");
        fuzzyCompare(Rules.timeAt(data.pointerX, offset, scale), anchor, 1e-9, "time under the pointer");
    }

    function test_pinch_zoom_delta() {
        fuzzyCompare(Rules.pinchZoomDelta(1.25, 1), 1, 1e-12, "pinch out");
        fuzzyCompare(Rules.pinchZoomDelta(0.9, 1), -0.4, 1e-12, "pinch in");
    }

    // ---- wheel

    function test_wheel_delta_data() {
        return [
            { tag: "mouse: angle / 4, inverted", pixel: Qt.point(0, 0), angle: Qt.point(0, -120), x: 0, y: 30 },
            { tag: "horizontal mouse wheel", pixel: Qt.point(0, 0), angle: Qt.point(-60, 0), x: 15, y: 0 },
            { tag: "touchpad: pixels preferred, inverted", pixel: Qt.point(3, -7), angle: Qt.point(0, -120), x: -3, y: 7 },
            { tag: "touchpad: vertical only", pixel: Qt.point(0, 5), angle: Qt.point(0, 120), x: 0, y: -5 },
            { tag: "touchpad: horizontal only", pixel: Qt.point(4, 0), angle: Qt.point(0, -120), x: -4, y: 0 },
            { tag: "no movement", pixel: Qt.point(0, 0), angle: Qt.point(0, 0), x: 0, y: 0 }
        ];
    }

    function test_wheel_delta(data) {
        var delta = Rules.wheelDelta(data.pixel, data.angle);
        same(delta.x, data.x, "x");
        same(delta.y, data.y, "y");
    }

    function test_wheel_action_data() {
        var ctrl = Qt.ControlModifier, shift = Qt.ShiftModifier;
        return [
            { tag: "Ctrl, wheel towards the user: zoom out", modifiers: ctrl, dx: 0, dy: 30, zoom: -0.1, followOff: false, sx: 0, sy: 0 },
            { tag: "Ctrl, wheel away: zoom in", modifiers: ctrl, dx: 0, dy: -30, zoom: 0.1, followOff: false, sx: 0, sy: 0 },
            { tag: "Ctrl, touchpad diagonal: zoom", modifiers: ctrl, dx: 4, dy: 2, zoom: -0.1, followOff: false, sx: 0, sy: 0 },
            { tag: "Ctrl, horizontal only: plain scroll", modifiers: ctrl, dx: 12, dy: 0, zoom: 0, followOff: true, sx: 12, sy: 0 },
            { tag: "Ctrl+Shift: plain scroll", modifiers: ctrl | shift, dx: 0, dy: 30, zoom: 0, followOff: true, sx: 0, sy: 30 },
            { tag: "Ctrl+Alt: plain scroll", modifiers: ctrl | Qt.AltModifier, dx: 0, dy: -30, zoom: 0, followOff: true, sx: 0, sy: -30 },
            { tag: "Shift, vertical: horizontal scroll, follow kept", modifiers: shift, dx: 0, dy: 30, zoom: 0, followOff: false, sx: 30, sy: 0 },
            { tag: "Shift, diagonal: the vertical delta wins", modifiers: shift, dx: 12, dy: -30, zoom: 0, followOff: false, sx: -30, sy: 0 },
            { tag: "Shift, horizontal only: follow off", modifiers: shift, dx: 12, dy: 0, zoom: 0, followOff: true, sx: 12, sy: 0 },
            { tag: "no modifier: follow off, both axes", modifiers: Qt.NoModifier, dx: 5, dy: 30, zoom: 0, followOff: true, sx: 5, sy: 30 },
            { tag: "Alt: plain scroll", modifiers: Qt.AltModifier, dx: 0, dy: 30, zoom: 0, followOff: true, sx: 0, sy: 30 },
            { tag: "Ctrl on the keypad's wheel: zoom", modifiers: ctrl | Qt.KeypadModifier, dx: 0, dy: 30, zoom: -0.1, followOff: false, sx: 0, sy: 0 }
        ];
    }

    function test_wheel_action(data) {
        var action = Rules.wheelAction(data.modifiers, { x: data.dx, y: data.dy });
        same(action.zoomDelta, data.zoom, "zoom step");
        same(action.followOff, data.followOff, "follow off");
        same(action.scrollX, data.sx, "horizontal scroll");
        same(action.scrollY, data.sy, "vertical scroll");
    }

    // ---- scroll clamps and the visible range

    function test_clamp_horizontal_data() {
        return [
            { tag: "content narrower than the view", x: 300, content: 500, view: 1280, expected: 0 },
            { tag: "empty content before the first layout", x: 40, content: 0, view: 1280, expected: 0 },
            { tag: "before the start", x: -25, content: 2400, view: 1280, expected: 0 },
            { tag: "past the end", x: 5000, content: 2400, view: 1280, expected: 1120 },
            { tag: "inside, rounded down", x: 10.4, content: 2400, view: 1280, expected: 10 },
            { tag: "inside, half-way rounded up", x: 10.5, content: 2400, view: 1280, expected: 11 },
            { tag: "inside, rounded up", x: 10.6, content: 2400, view: 1280, expected: 11 }
        ];
    }

    function test_clamp_horizontal(data) {
        same(Rules.clampHorizontal(data.x, data.content, data.view), data.expected, "offset");
    }

    function test_clamp_vertical_data() {
        return [
            { tag: "fewer rows than fit", y: 50, content: 300, view: 700, expected: 0 },
            { tag: "no rows", y: 0, content: 0, view: 700, expected: 0 },
            { tag: "before the start", y: -20, content: 2400, view: 700, expected: 0 },
            { tag: "past the end", y: 9999, content: 2400, view: 700, expected: 1700 },
            { tag: "inside, not rounded", y: 123.4, content: 2400, view: 700, expected: 123.4 }
        ];
    }

    function test_clamp_vertical(data) {
        same(Rules.clampVertical(data.y, data.content, data.view), data.expected, "offset");
    }

    function test_visible_range_data() {
        return [
            { tag: "480 px at 24 px/s", offset: 480, width: 1280, scale: 24, start: 20, end: 20 + 1280 / 24 },
            { tag: "at the start", offset: 0, width: 1000, scale: 2400, start: 0, end: 1000 / 2400 }
        ];
    }

    function test_visible_range(data) {
        var range = Rules.visibleRange(data.offset, data.width, data.scale);
        fuzzyCompare(range.start, data.start, 1e-12, "start");
        fuzzyCompare(range.end, data.end, 1e-12, "end");
        fuzzyCompare(Rules.viewportWidthSeconds(data.width, data.scale), data.end - data.start, 1e-12, "viewport width");
    }

    function test_content_size() {
        same(Rules.contentWidth(24, 45), 1080, "width");
        same(Rules.contentHeight(16), 2400, "height");
    }

    // ---- following the playhead

    // The view 10..30 s: middle 20, width 20.
    function test_follow_start_data() {
        return [
            { tag: "past the right edge: the view ends at the playhead", playhead: 40, expected: 20 },
            { tag: "right edge + 0.1 is not past it", playhead: 30 + 0.1, expected: 10.035 },
            { tag: "before the start: the view starts at the playhead", playhead: 5, expected: 5 },
            { tag: "at the start: unchanged", playhead: 10, expected: null },
            { tag: "before the middle: unchanged", playhead: 19.99, expected: null },
            { tag: "past the middle: advance", playhead: 20.2, expected: 10.035 },
            { tag: "at the middle: centred", playhead: 20, expected: 10 },
            { tag: "middle + 0.1 is not past the middle: centred", playhead: 20 + 0.1, expected: 10.1 }
        ];
    }

    function test_follow_start(data) {
        compareOrNull(Rules.followStart(10, 30, data.playhead), data.expected, "new start");
    }

    function test_follow_jump_beyond_right_edge() {
        var start = 100, end = 153.3;
        var newStart = Rules.followStart(start, end, 500);
        fuzzyCompare(newStart + (end - start), 500, 1e-9, "view end");
    }

    // Playing at 8 ms per update while the playhead is past the middle: the view advances 35 ms at
    // each update until the middle has caught up, then centres the playhead.
    function test_follow_advances_per_update() {
        var width = 53.3, start = 0, playhead = 27;
        for (var update = 0; update < 10; ++update) {
            playhead += 0.008;
            var next = Rules.followStart(start, start + width, playhead);
            fuzzyCompare(next - start, 0.035, 1e-9, "advance at update " + update);
            start = next;
        }
        playhead += 0.008;
        fuzzyCompare(Rules.followStart(start, start + width, playhead), playhead - width / 2, 1e-9, "centred");
    }

    function test_seek_to_end() {
        fuzzyCompare(Rules.seekToEndPosition(2400, 24), 2399 / 24, 1e-12, "playhead");
        same(Rules.seekToEndOffset(2400, 1280), 1120, "offset");
        same(Rules.clampHorizontal(Rules.seekToEndOffset(800, 1280), 800, 1280), 0, "short project");
    }

    // ---- marquee

    function test_marquee_data() {
        var down = { x: 48, y: 10 }, up = { x: 96, y: 300 };
        return [
            { tag: "ending on a row boundary", anchor: down, moving: up, rect: [48, 10, 48, 290], args: [0, 2, 2, 4] },
            { tag: "dragged upward and leftward", anchor: up, moving: down, rect: [48, 10, 48, 290], args: [0, 2, 2, 4] },
            { tag: "inside one row", anchor: { x: 24, y: 299 }, moving: { x: 0, y: 160 }, rect: [0, 160, 24, 139], args: [1, 1, 0, 1] },
            { tag: "a click", anchor: { x: 60, y: 450 }, moving: { x: 60, y: 450 }, rect: [60, 450, 0, 0], args: [3, 3, 2.5, 2.5] }
        ];
    }

    function test_marquee(data) {
        var rect = Rules.spannedRect(data.anchor, data.moving);
        compare([rect.x, rect.y, rect.width, rect.height], data.rect, "rectangle");
        var args = Rules.marqueeArgs(rect, 24);
        compare([args.startIndex, args.endIndex, args.startTime, args.endTime], data.args, "arguments");
    }

    // ---- selection region

    // At 24 px/s over 100 s (2400 px) and 4 tracks (600 px).
    function test_region_data() {
        return [
            { tag: "whole tracks by floor and ceil", a: 2, p: 4, ay: 160, py: 310, rect: [48, 150, 48, 300], args: [1, 3, 2, 4] },
            { tag: "dragged upward and leftward", a: 4, p: 2, ay: 310, py: 160, rect: [48, 150, 48, 300], args: [1, 3, 2, 4] },
            { tag: "inside one track", a: 2, p: 4, ay: 200, py: 220, rect: [48, 150, 48, 150], args: [1, 2, 2, 4] },
            { tag: "from a row's top edge", a: 2, p: 4, ay: 150, py: 299, rect: [48, 150, 48, 150], args: [1, 2, 2, 4] },
            { tag: "to a row's bottom edge", a: 2, p: 4, ay: 10, py: 300, rect: [48, 0, 48, 300], args: [0, 2, 2, 4] },
            { tag: "clamped to the content", a: -1, p: 120, ay: -30, py: 900, rect: [0, 0, 2400, 600], args: [0, 4, 0, 100] },
            { tag: "times from the clamped pixels", a: 90, p: 200, ay: 460, py: 470, rect: [2160, 450, 240, 150], args: [3, 4, 90, 100] }
        ];
    }

    function test_region(data) {
        var rect = Rules.regionRect(data.a, data.p, data.ay, data.py, 24, 2400, 600);
        compare([rect.x, rect.y, rect.width, rect.height], data.rect, "rectangle");
        var args = Rules.regionArgs(rect, 24);
        compare([args.startIndex, args.endIndex, args.startTime, args.endTime], data.args, "arguments");
    }

    // ---- mini-map

    function test_mini_map_box_data() {
        return [
            { tag: "project end 0", start: 0, end: 0, projectEnd: 0, width: 1200, box: null },
            { tag: "project end 0, a range already reported", start: 0, end: 53.3, projectEnd: 0, width: 1200, box: null },
            { tag: "no width yet", start: 0, end: 53.3, projectEnd: 600, width: 0, box: null },
            { tag: "a known range", start: 20, end: 73.3, projectEnd: 600, width: 1200, box: [40, 106.6] },
            { tag: "a tiny range", start: 100, end: 100.01, projectEnd: 600, width: 1200, box: [200, 3] }
        ];
    }

    function test_mini_map_box(data) {
        var box = Rules.miniMapBox(data.start, data.end, data.projectEnd, data.width);
        if (data.box === null) {
            verify(box === null, "a box at " + JSON.stringify(box));
        } else {
            verify(box !== null, "no box");
            compare([box.x, box.width], data.box, "box");
        }
    }

    function test_mini_map_playhead_data() {
        return [
            { tag: "project end 0", playhead: 0, projectEnd: 0, width: 1200, x: null },
            { tag: "no width yet", playhead: 3, projectEnd: 600, width: 0, x: null },
            { tag: "middle", playhead: 300, projectEnd: 600, width: 1200, x: 600 }
        ];
    }

    function test_mini_map_playhead(data) {
        compareOrNull(Rules.miniMapPlayheadX(data.playhead, data.projectEnd, data.width), data.x, "mark");
    }

    function test_mini_map_centre_data() {
        return [
            { tag: "centre of a 600 s project", x: 600, width: 1200, projectEnd: 600, view: 53.3, start: 273.35 },
            { tag: "left edge", x: 0, width: 1200, projectEnd: 600, view: 53.3, start: -26.65 },
            { tag: "no width", x: 0, width: 0, projectEnd: 600, view: 53.3, start: null }
        ];
    }

    function test_mini_map_centre(data) {
        compareOrNull(Rules.miniMapCentreStart(data.x, data.width, data.projectEnd, data.view), data.start, "view start");
    }

    // ---- playhead

    function test_playhead_x_data() {
        return [
            { tag: "half-way rounds up", playhead: 0.5, scale: 5, offset: 0, x: 3 },
            { tag: "half-way from an even pixel rounds up", playhead: 0.5, scale: 1, offset: 0, x: 1 },
            { tag: "below half-way", playhead: 0.1, scale: 24, offset: 0, x: 2 },
            { tag: "offset subtracted", playhead: 20, scale: 24, offset: 480, x: 0 },
            { tag: "left of the view", playhead: 1.5, scale: 3, offset: 100, x: -95 }
        ];
    }

    function test_playhead_x(data) {
        same(Rules.playheadX(data.playhead, data.scale, data.offset), data.x, "x");
    }

    function test_marker_data() {
        return [
            { tag: "inside", x: 100, bar: 1280, offset: 480, clamped: 100, time: 580 / 24 },
            { tag: "before the bar", x: -7, bar: 1280, offset: 480, clamped: 0, time: 20 },
            { tag: "past the bar", x: 5000, bar: 1280, offset: 0, clamped: 1279, time: 1279 / 24 }
        ];
    }

    function test_marker(data) {
        var x = Rules.clampMarkerX(data.x, data.bar);
        same(x, data.clamped, "marker x");
        fuzzyCompare(Rules.timeAt(x, data.offset, 24), data.time, 1e-12, "playhead");
    }

    function test_guide_x() {
        same(Rules.guideX(700, 480), 220, "guide x");
    }

    // ---- drop

    function test_drop_target_data() {
        return [
            { tag: "top of the first row", x: 48, y: 0, time: 2, rowTop: 0, index: 0 },
            { tag: "bottom of the first row", x: 48, y: 149, time: 2, rowTop: 0, index: 0 },
            { tag: "top of the second row", x: 0, y: 150, time: 0, rowTop: 150, index: 1 },
            { tag: "between pixels", x: 12.5, y: 451.5, time: 12.5 / 24, rowTop: 450, index: 3 }
        ];
    }

    function test_drop_target(data) {
        var target = Rules.dropTarget(data.x, data.y, 24);
        fuzzyCompare(target.time, data.time, 1e-12, "time");
        same(target.rowTop, data.rowTop, "row top");
        same(target.index, data.index, "index");
        same(Rules.dropIndex(target.rowTop), data.index, "index from the indicator");
    }
}
