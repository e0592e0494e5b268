.pragma library

// The rules of a clip on its track row that are plain arithmetic: its look's constants and the
// trim limits. Times are seconds, positions QML pixels.

// The header strip with the file name, which is also the move area; its two ends trim.
var headerHeight = 20;
var trimHandleWidth = 3;
// The fade handles: squares at the top of the body below the header.
var fadeHandleSize = 8;
// The gap above and below a clip inside its row.
var marginY = 4;
// A moved clip steps to the next or previous row once the pointer is this far past its edge.
var trackStepDistance = 6;
// The shortest clip a trim leaves; the clip list refuses a shorter region.
var minimumClipSeconds = 0.0005;

var recordingColor = "#e85858";
var highlightColor = "#43ae64";
var plainColor = "#5063e7";
var selectedBorderColor = "#b5dbc1";

// The left edge's offset (seconds) after a further drag of d seconds, from the offset the edge
// has so far, for a clip showing sourceStart..sourceEnd of its source: never before the
// source's start, and, once the edge comes within the shortest clip of the right edge, exactly
// that close (the list refuses a shorter region, which would snap the clip back whole).
function trimStartOffset(sourceStart, sourceEnd, offset, d) {
    var n = sourceStart + offset + d;
    if (n < 0)
        return -sourceStart;
    if (n > sourceEnd - minimumClipSeconds)
        return sourceEnd - sourceStart - minimumClipSeconds;
    return offset + d;
}

// The right edge's offset likewise: never past the source's end (sourceDuration), and once
// within the shortest clip of the left edge, exactly that close.
function trimEndOffset(sourceStart, sourceEnd, sourceDuration, offset, d) {
    var n = sourceEnd + offset + d;
    if (n > sourceDuration)
        return sourceDuration - sourceEnd;
    if (n < sourceStart + minimumClipSeconds)
        return sourceStart + minimumClipSeconds - sourceEnd;
    return offset + d;
}

// The row step of a clip being moved, from the pointer's y in the clip (which sits at its
// previewed row): +1 past its bottom, -1 above its top, else 0.
function trackStep(pointerY, clipHeight) {
    if (pointerY > clipHeight + trackStepDistance)
        return 1;
    if (pointerY < -trackStepDistance)
        return -1;
    return 0;
}

// Whether a marquee over rows startIndex..endIndex and times startTime..endTime touches a clip
// on row trackIndex spanning trackStart..trackEnd: the rows inclusive, the times overlapping
// (touching ends do not count).
function marqueeTouches(startIndex, endIndex, startTime, endTime, trackIndex, trackStart, trackEnd) {
    return startIndex <= trackIndex && trackIndex <= endIndex && trackStart < endTime && trackEnd > startTime;
}

// Whether the playhead lies strictly inside start..end: a split there leaves two clips.
function strictlyInside(start, end, playhead) {
    return start < playhead && playhead < end;
}

// Whether left..right (pixels) overlaps the visible rangeLeft..rangeRight: a clip that only
// touches the range shows nothing of itself.
function overlapsRange(left, right, rangeLeft, rangeRight) {
    return left < rangeRight && right > rangeLeft;
}
