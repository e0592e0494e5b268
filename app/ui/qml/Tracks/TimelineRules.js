.pragma library

// The arithmetic of the track area: zoom, wheel, scrolling, the visible range, following the
// playhead, the marquee, the selection region, the mini-map, the playhead and the drop target.
// Every function is a pure function of numbers (and of plain {x, y} points); the documents only
// call them, so each rule is written once and tested on its own. Positions are QML pixels,
// times seconds, scales pixels per second; "content" coordinates are view coordinates plus the
// scroll offsets.

// Height of one track row; the rows have no spacing between them.
var trackHeight = 150;

// The track area's fixed geometry (pixels): the header column at the left, the bar above the
// rows (ruler and chapter strip, the strip in its top part), the master lane and the mini-map
// below them, where the playhead starts below the timeline's top, the knob's hit area, and
// where the chapter drag guide starts.
var headerColumnWidth = 360;
var headerBarHeight = 80;
var chapterStripHeight = 39;
var masterHeight = 150;
var miniMapHeight = 46;
var playheadTop = 70;
var knobHitSize = 17;
var guideTop = 36;

// The scale stays between these, which keeps the time ruler's step table valid.
var minScale = 0.25;
var maxScale = 24000;
var defaultScale = 24;

// The zoom value is log2 of the scale plus 2, so the smallest scale is zoom value 0.
var zoomValueMin = zoomValueForScale(minScale);
var zoomValueMax = zoomValueForScale(maxScale);

// Zoom steps: the menu's Zoom In and Zoom Out, one notch of Ctrl with the wheel, and the factor
// that turns a pinch's change of scale into a zoom step.
var menuZoomStep = 0.5;
var wheelZoomStep = 0.1;
var pinchZoomFactor = 4;

// Following the playhead: how far (seconds) it may pass the right edge or the middle before the
// view moves, and how far the view advances at each playhead update once it is past the middle.
var followTolerance = 0.1;
var followAdvance = 0.035;

// The mini-map's viewport box is never narrower than this (pixels).
var miniMapMinBoxWidth = 3;

function clamp(value, low, high) {
    return Math.min(Math.max(value, low), high);
}

// ---- zoom

function zoomValueForScale(scale) {
    return Math.log2(scale) + 2;
}

// The scale of a zoom value, inside minScale..maxScale and exactly on them at the ends (the
// logarithm's round trip alone would land a last bit beside them).
function scaleForZoomValue(value) {
    if (value >= zoomValueMax)
        return maxScale;
    if (value <= zoomValueMin)
        return minScale;
    return Math.pow(2, value - 2);
}

function clampZoomValue(value) {
    return clamp(value, zoomValueMin, zoomValueMax);
}

// The scale after a zoom step of delta from the current scale.
function steppedScale(scale, delta) {
    return scaleForZoomValue(clampZoomValue(zoomValueForScale(scale) + delta));
}

// The zoom step of a pinch whose scale went from previousScale to scale.
function pinchZoomDelta(scale, previousScale) {
    return pinchZoomFactor * (scale - previousScale);
}

// The horizontal offset after the scale changed from oldScale to newScale. With an anchor time
// (seconds), the anchor keeps its place on screen; without one (null or undefined), the playhead
// comes to the middle of the view. The caller clamps the result like any horizontal scroll.
function zoomOffset(oldScale, oldOffset, newScale, anchorSeconds, playheadSeconds, viewWidth) {
    if (anchorSeconds === null || anchorSeconds === undefined)
        return playheadSeconds * newScale - viewWidth / 2;
    return oldOffset + anchorSeconds * newScale - anchorSeconds * oldScale;
}

// ---- wheel

// The wheel's movement in pixels as the track area uses it: the pixel delta when the device
// reports one (touchpads), otherwise the angle delta (eighths of a degree) divided by 4; both
// inverted, so that turning the wheel towards the user gives a positive delta.
function wheelDelta(pixelDelta, angleDelta) {
    if (pixelDelta.x !== 0 || pixelDelta.y !== 0)
        return { x: 0 - pixelDelta.x, y: 0 - pixelDelta.y };
    return { x: 0 - angleDelta.x / 4, y: 0 - angleDelta.y / 4 };
}

var keyboardModifierMask = Qt.ShiftModifier | Qt.ControlModifier | Qt.AltModifier | Qt.MetaModifier;

// What a wheel event does, given its keyboard modifiers and its delta from wheelDelta:
// { zoomDelta, followOff, scrollX, scrollY }. zoomDelta is a zoom step anchored at the time under
// the pointer (0: no zoom); followOff asks to turn the follow mode off if needed before the view
// scrolls by scrollX and scrollY pixels.
function wheelAction(modifiers, delta) {
    var held = modifiers & keyboardModifierMask;
    if (held === Qt.ControlModifier && delta.y !== 0)
        return { zoomDelta: delta.y > 0 ? -wheelZoomStep : wheelZoomStep, followOff: false, scrollX: 0, scrollY: 0 };
    if (held === Qt.ShiftModifier) {
        if (delta.y !== 0)
            return { zoomDelta: 0, followOff: false, scrollX: delta.y, scrollY: 0 };
        return { zoomDelta: 0, followOff: true, scrollX: delta.x, scrollY: 0 };
    }
    return { zoomDelta: 0, followOff: true, scrollX: delta.x, scrollY: delta.y };
}

// ---- scrolling and the visible range

function contentWidth(scale, projectEndSeconds) {
    return scale * projectEndSeconds;
}

function contentHeight(trackCount) {
    return trackCount * trackHeight;
}

// A horizontal scroll to x: whole pixels, never before the start nor past the end. While the
// content is narrower than the view (for instance before the first layout, while the viewport
// width in seconds is still 0) the only offset is 0.
function clampHorizontal(x, contentWidthPx, viewWidth) {
    return clamp(Math.round(x), 0, Math.max(0, contentWidthPx - viewWidth));
}

// A vertical scroll to y. With fewer rows than fit in the view the offset stays 0, so the rows
// never shift down.
function clampVertical(y, contentHeightPx, viewHeight) {
    return clamp(y, 0, Math.max(0, contentHeightPx - viewHeight));
}

// The visible time range of a view scrolled to offset: { start, end } in seconds.
function visibleRange(offset, viewWidth, scale) {
    var start = offset / scale;
    return { start: start, end: start + viewWidth / scale };
}

function viewportWidthSeconds(viewWidth, scale) {
    return viewWidth / scale;
}

// The time under a point x pixels from the timeline's left edge.
function timeAt(viewX, offset, scale) {
    return (offset + viewX) / scale;
}

// ---- following the playhead

// The new view start (seconds) that keeps playhead p visible in the view start..end, or null to
// leave the view where it is. The conditions are tested in this order.
function followStart(start, end, playhead) {
    var width = end - start;
    var middle = (start + end) / 2;
    if (playhead > end + followTolerance)
        return playhead - width; // jumped past the right edge: the view ends at it
    if (playhead < start)
        return playhead; // before the view: the view starts at it
    if (playhead < middle)
        return null;
    if (playhead > middle + followTolerance)
        return start + followAdvance; // past the middle: advance a little at each update
    return playhead - width / 2; // near the middle: centre it
}

// ---- seeks

function seekToEndPosition(contentWidthPx, scale) {
    return (contentWidthPx - 1) / scale;
}

function seekToEndOffset(contentWidthPx, viewWidth) {
    return contentWidthPx - viewWidth;
}

// ---- marquee

// The rectangle spanned by two points, normalised to a positive size.
function spannedRect(anchor, moving) {
    return {
        x: Math.min(anchor.x, moving.x),
        y: Math.min(anchor.y, moving.y),
        width: Math.abs(moving.x - anchor.x),
        height: Math.abs(moving.y - anchor.y)
    };
}

// The marquee's selection arguments for a rectangle in content pixels. The end index is the row
// under the rectangle's bottom edge: a rectangle ending exactly on a row boundary reaches into
// the next row's index (the track list clamps indices past the last track).
function marqueeArgs(rect, scale) {
    return {
        startIndex: Math.floor(rect.y / trackHeight),
        endIndex: Math.floor((rect.y + rect.height) / trackHeight),
        startTime: rect.x / scale,
        endTime: (rect.x + rect.width) / scale
    };
}

// ---- selection region

// The selection region's rectangle in content pixels, from the anchor and pointer times
// (seconds) and y positions (pixels): horizontally between the two times, clamped to the
// content; vertically whole tracks, from the top of the upper point's row to the bottom of the
// lower point's row, clamped to the content.
function regionRect(anchorSeconds, pointerSeconds, anchorY, pointerY, scale, contentWidthPx, contentHeightPx) {
    var anchorX = clamp(anchorSeconds * scale, 0, contentWidthPx);
    var pointerX = clamp(pointerSeconds * scale, 0, contentWidthPx);
    var top = clamp(Math.floor(Math.min(anchorY, pointerY) / trackHeight) * trackHeight, 0, contentHeightPx);
    var bottom = clamp(Math.ceil(Math.max(anchorY, pointerY) / trackHeight) * trackHeight, 0, contentHeightPx);
    return { x: Math.min(anchorX, pointerX), y: top, width: Math.abs(pointerX - anchorX), height: bottom - top };
}

// The region commands' arguments: the end index is the index after the last covered track (the
// region commands do not include their end position).
function regionArgs(rect, scale) {
    return {
        startIndex: Math.floor(rect.y / trackHeight),
        endIndex: Math.floor((rect.y + rect.height) / trackHeight),
        startTime: rect.x / scale,
        endTime: (rect.x + rect.width) / scale
    };
}

// ---- mini-map

// The mini-map maps 0..project end onto 0..width; it has no positions while either is not
// positive (the project end reads 0 before the first layout of a project without clips).
function miniMapUsable(projectEndSeconds, width) {
    return projectEndSeconds > 0 && width > 0;
}

// The viewport box over the mini-map: { x, width }, or null while the map has no positions.
function miniMapBox(visibleStart, visibleEnd, projectEndSeconds, width) {
    if (!miniMapUsable(projectEndSeconds, width))
        return null;
    return {
        x: visibleStart / projectEndSeconds * width,
        width: Math.max((visibleEnd - visibleStart) / projectEndSeconds * width, miniMapMinBoxWidth)
    };
}

// The x of the centre of the mini-map's playhead mark, or null while the map has no positions.
function miniMapPlayheadX(playhead, projectEndSeconds, width) {
    if (!miniMapUsable(projectEndSeconds, width))
        return null;
    return playhead / projectEndSeconds * width;
}

// The view start (seconds) that centres the view on the time under x of a mini-map width wide,
// or null while the map has no width.
function miniMapCentreStart(x, width, projectEndSeconds, viewWidthSeconds) {
    if (!(width > 0))
        return null;
    return projectEndSeconds * x / width - viewWidthSeconds / 2;
}

// ---- playhead

// The playhead's x in the view: whole pixels in the content, rounded as Math.round does.
function playheadX(playhead, scale, offset) {
    return Math.round(playhead * scale) - offset;
}

// Where the knob's hidden marker may go: 0 to the header bar's width - 1.
function clampMarkerX(x, headerBarWidth) {
    return clamp(x, 0, Math.max(0, headerBarWidth - 1));
}

// The chapter drag guide's x in the view, for a position in content pixels.
function guideX(position, offset) {
    return position - offset;
}

// ---- drop

// Where a drop at (x, y) in content pixels lands: { time, rowTop, index }.
function dropTarget(x, y, scale) {
    var index = Math.floor(y / trackHeight);
    return { time: x / scale, rowTop: index * trackHeight, index: index };
}

// The track index of a drop indicator whose top is at y.
function dropIndex(indicatorY) {
    return Math.floor(indicatorY / trackHeight);
}
