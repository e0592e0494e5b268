pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tarnu.ViewModels
import Tarnu.Views
import "../Controls"
import "ClipRules.js" as ClipRules

// One clip on a track row: its colours, file name, waveform and fade wedges, and the gestures
// that edit it (select, move in time and between rows, trim either edge, change the fades, the
// clip menu). The row owns the clip list and turns this item's signals into its calls.
//
// The drag previews (offsetIndex, the two time offsets, selectionStyle) are this item's only
// state; every release or marquee end returns them to 0 or Empty. A model reset replaces the
// item, so nothing here outlives an edit.
Item {
    id: root

    required property var clip
    required property int trackIndex

    property real marginY: ClipRules.marginY
    property int selectionStyle: SelectionStyle.Empty
    property int offsetIndex: 0
    property real offsetAtStartInSeconds: 0
    property real offsetAtEndInSeconds: 0
    readonly property real pixelsPerSecond: Project.pixelsPerSecond
    // The visible time range (seconds), the project's unless the row hands over its own.
    property real visibleRangeStart: Project.timelineVisableStart
    property real visibleRangeEnd: Project.timelineVisableEnd
    readonly property real trackStartInPixels: (root.clip.trackRegionStart + root.offsetAtStartInSeconds) * root.pixelsPerSecond
    readonly property real trackEndInPixels: (root.clip.trackRegionEnd + root.offsetAtEndInSeconds) * root.pixelsPerSecond
    // With the marquee's preview style Empty the clip's own selection shows; Toggle flips it;
    // Mono and Union highlight every clip they touch.
    readonly property bool highlighted: {
        switch (root.selectionStyle) {
        case SelectionStyle.Mono:
        case SelectionStyle.Union:
            return true;
        case SelectionStyle.Toggle:
            return !root.clip.isSelected;
        default:
            return root.clip.isSelected;
        }
    }
    readonly property bool resizing: gestures.dragging && (gestures.mode === "trimStart" || gestures.mode === "trimEnd")
    // The pixels of the clip in the visible range: its waveform is made only when there is one.
    readonly property real visiblePixels: (root.visibleSourceEnd() - root.visibleSourceStart()) * root.pixelsPerSecond
    // The clip menu while it is open (null otherwise).
    property Menu menu: null
    // Set when the row lets go of this item (a reset): its clip is gone from the list and may be
    // gone from the project, so nothing made here may read it any more.
    property bool released: false

    signal selected(int clipId)
    signal deleted(int clipId)
    signal regionChanged(int clipId, real start, real end)
    signal moved(int offsetIndex, real offset)
    signal split(int clipId, real start)
    signal copied
    signal cut
    signal pasted
    signal allClipsSelected(real fromSecond)
    signal clipDown(bool down)
    signal clipBodyPressed

    // The row has let go of this item: the waveform and the menu, which have bindings of their
    // own, stop reading the clip at once (the item itself goes later).
    function release() {
        root.released = true;
        if (root.menu !== null)
            root.menu.close();
    }

    function selectIfNeeded() {
        if (!root.clip.isSelected)
            root.selected(root.clip.clipId);
    }

    // Opens the clip menu at (x, y) in this item. A reset makes every clip of a row at once, so
    // the menu is made when it opens, not with the clip, and goes when it closes: its bindings
    // read the clip, which a reset may take away while the item waits to be deleted.
    function openMenu(x: real, y: real) {
        if (root.menu === null)
            root.menu = menuComponent.createObject(root) as Menu;
        root.menu.popup(root, x, y);
    }
    function dropMenu() {
        const menu = root.menu;
        root.menu = null;
        menu.destroy();
    }

    // The clip's answers to the project's previews, called by its row for each clip (one
    // connection per row rather than one per clip: a reset makes every clip of a row at once).
    // The marquee over rows startIndex..endIndex and startTime..endTime previews its style on
    // the clips it touches.
    function previewMarquee(startIndex: int, endIndex: int, startTime: real, endTime: real, style: int) {
        const touched = ClipRules.marqueeTouches(startIndex, endIndex, startTime, endTime, root.trackIndex,
                                                 root.clip.trackRegionStart, root.clip.trackRegionEnd);
        root.selectionStyle = touched ? style : SelectionStyle.Empty;
    }
    // A move of the selected clips (offset in seconds) previews on every selected clip.
    function previewMove(offset: real, offsetIndex: int) {
        if (!root.clip.isSelected)
            return;
        root.offsetIndex = offsetIndex;
        root.offsetAtStartInSeconds = offset;
        root.offsetAtEndInSeconds = offset;
    }
    // The cut at the playhead splits the clip when the playhead lies strictly inside it and
    // either every clip is cut or this one is selected.
    function cutAtPlayhead(shouldSelected: bool) {
        if (root.playheadInside() && (!shouldSelected || root.clip.isSelected))
            root.split(root.clip.clipId, Project.playheadPositionInSeconds);
    }

    // The part of the source the clip shows (while trimming, with the dragged edge), and the
    // shift from source time to track time. Functions rather than properties: a binding made
    // with every clip costs every clip of a reset, and most clips are out of view.
    function clipSourceStart(): real {
        return root.clip.sourceRegionStart + (root.resizing ? root.offsetAtStartInSeconds : 0);
    }
    function clipSourceEnd(): real {
        return root.clip.sourceRegionEnd + (root.resizing ? root.offsetAtEndInSeconds : 0);
    }
    function sourceToTrack(): real {
        return (root.resizing ? 0 : root.offsetAtStartInSeconds) + root.clip.trackRegionStart - root.clip.sourceRegionStart;
    }
    // Only the visible part of the waveform is drawn: a painted item as wide as a long clip at a
    // high zoom would exceed the texture limits.
    function visibleSourceStart(): real {
        return Math.max(root.clipSourceStart(), 0, root.visibleRangeStart - root.sourceToTrack());
    }
    function visibleSourceEnd(): real {
        return Math.min(root.clipSourceEnd(), root.clip.sourceAudioDuration, root.visibleRangeEnd - root.sourceToTrack());
    }
    // The fades as the handles show them (with a drag's offset), and the handles' places in the
    // body below the header.
    function shownFadeIn(): real {
        return Math.max(root.clip.fadeInDuration + gestures.fadeInOffset, 0);
    }
    function shownFadeOut(): real {
        return Math.max(root.clip.fadeOutDuration + gestures.fadeOutOffset, 0);
    }
    function fadeInHandleX(): real {
        return root.shownFadeIn() * root.pixelsPerSecond;
    }
    function fadeOutHandleX(): real {
        return body.width - ClipRules.fadeHandleSize - root.shownFadeOut() * root.pixelsPerSecond;
    }

    function playheadInside(): bool {
        return ClipRules.strictlyInside(root.clip.trackRegionStart, root.clip.trackRegionEnd, Project.playheadPositionInSeconds);
    }

    x: root.trackStartInPixels
    y: root.marginY + (root.clip.isSelected ? root.offsetIndex : 0) * (root.height + 2 * root.marginY)
    z: root.clip.isSelected || root.clip.isRecording ? 1 : 0
    width: Math.max(2, root.trackEndInPixels - root.trackStartInPixels)
    height: root.parent ? root.parent.height - 2 * root.marginY : 0
    // A clip wholly outside the visible time range is hidden: a change of scale or range then
    // repaints none of it.
    visible: ClipRules.overlapsRange(root.x, root.x + root.width, root.visibleRangeStart * root.pixelsPerSecond,
        root.visibleRangeEnd * root.pixelsPerSecond)

    // The visible body leaves a pixel free at the clip's right end, so that touching clips stay
    // apart, and clips what it holds.
    Rectangle {
        id: body

        width: root.width - 1
        height: root.height
        clip: true
        color: root.clip.isRecording ? ClipRules.recordingColor : root.highlighted ? ClipRules.highlightColor : ClipRules.plainColor
        border.width: root.clip.isSelected ? 1 : 0
        border.color: ClipRules.selectedBorderColor

        // Below the header: the waveform, the fade wedges and the fade handles, made only while
        // at least a pixel of the clip is in the visible range (a reset makes every clip of a
        // row at once, and a painted item narrower than a pixel has nothing to paint on).
        Repeater {
            model: !root.released && root.visiblePixels >= 1 ? 1 : 0

            Item {
                id: content

                readonly property real sourceStart: root.visibleSourceStart()
                readonly property real sourceEnd: root.visibleSourceEnd()
                // Shown while the pointer is over the clip (not while the project records) or a
                // handle is dragged.
                readonly property bool handlesShown: hover.hovered || gestures.mode === "fadeIn" || gestures.mode === "fadeOut"

                y: ClipRules.headerHeight + 1
                width: body.width
                height: body.height - ClipRules.headerHeight - 1

                WaveformView {
                    id: waveform

                    // Everything either painted view draws with: any change repaints both.
                    readonly property var drawn: [waveform.x, waveform.width, waveform.height, waveform.sourceAudioId,
                        waveform.sourceRegionStart, waveform.sourceRegionEnd, waveform.pixelsPerSecond,
                        waveform.fullSourceRegionStart, waveform.fullSourceRegionEnd, waveform.sourceFadeInDuration,
                        waveform.sourceFadeOutDuration]

                    objectName: "waveform"
                    x: Math.min(root.width, (content.sourceStart - root.clipSourceStart()) * root.pixelsPerSecond)
                    width: Math.max(0, (content.sourceEnd - content.sourceStart) * root.pixelsPerSecond)
                    height: content.height
                    audioEngine: AudioEngine
                    sourceAudioId: root.clip.sourceAudioId
                    sourceRegionStart: content.sourceStart
                    sourceRegionEnd: content.sourceEnd
                    pixelsPerSecond: root.pixelsPerSecond
                    fullSourceRegionStart: root.clipSourceStart()
                    fullSourceRegionEnd: root.clipSourceEnd()
                    sourceFadeInDuration: root.shownFadeIn()
                    sourceFadeOutDuration: root.shownFadeOut()
                    onDrawnChanged: {
                        waveform.update();
                        fades.update();
                    }

                    Connections {
                        target: Project

                        function onAudioBufferUpdated(bufferId: string) {
                            if (bufferId === waveform.sourceAudioId)
                                waveform.update();
                        }
                    }
                }
                FadesOverlay {
                    id: fades

                    x: waveform.x
                    width: waveform.width
                    height: waveform.height
                    pixelsPerSecond: waveform.pixelsPerSecond
                    sourceRegionStart: waveform.sourceRegionStart
                    sourceRegionEnd: waveform.sourceRegionEnd
                    fullSourceRegionStart: waveform.fullSourceRegionStart
                    fullSourceRegionEnd: waveform.fullSourceRegionEnd
                    sourceFadeInDuration: waveform.sourceFadeInDuration
                    sourceFadeOutDuration: waveform.sourceFadeOutDuration
                }
                FadeHandle {
                    objectName: "fadeInHandle"
                    x: root.fadeInHandleX()
                    visible: content.handlesShown
                }
                FadeHandle {
                    objectName: "fadeOutHandle"
                    x: root.fadeOutHandleX()
                    visible: content.handlesShown
                }
            }
        }

        // The header: the file name over a line.
        Text {
            x: 2
            width: body.width - 4
            height: ClipRules.headerHeight
            clip: true
            verticalAlignment: Text.AlignVCenter
            // A file name, never markup.
            textFormat: Text.PlainText
            color: "white"
            font.pointSize: ViewContext.portableFontPointSize(10)
            text: ViewContext.getFileNameWithExtension(root.clip.sourceAudioId)
        }
        Rectangle {
            y: ClipRules.headerHeight
            width: body.width
            height: 1
            color: Qt.rgba(1, 1, 1, 0.16)
        }

    }

    // Every gesture of the clip, by where it starts: the header's 3-pixel ends trim, the rest of
    // the header moves (after DragableMouseArea's threshold), a fade handle drags its fade at
    // once, and the body below moves the playhead. Presses with Shift, Ctrl or Alt go on to the
    // track area. The clip being recorded takes nothing.
    DragableMouseArea {
        id: gestures

        // What the press started: "move", "trimStart", "trimEnd", "fadeIn", "fadeOut", "body"
        // or "" (none).
        property string mode: ""
        property bool leftPress: false
        property bool selectedAtPress: false
        // Whether a move or trim has passed the threshold.
        property bool dragging: false
        property real pressX: 0
        property real fadeInOffset: 0
        property real fadeOutOffset: 0

        function modeAt(x: real, y: real, left: bool): string {
            if (y < ClipRules.headerHeight) {
                if (left && x < ClipRules.trimHandleWidth)
                    return "trimStart";
                if (left && x >= body.width - ClipRules.trimHandleWidth)
                    return "trimEnd";
                return "move";
            }
            const handleY = y - ClipRules.headerHeight - 1;
            if (left && handleY < ClipRules.fadeHandleSize) {
                const fadeIn = root.fadeInHandleX();
                if (x >= fadeIn && x < fadeIn + ClipRules.fadeHandleSize)
                    return "fadeIn";
                const fadeOut = root.fadeOutHandleX();
                if (x >= fadeOut && x < fadeOut + ClipRules.fadeHandleSize)
                    return "fadeOut";
            }
            return "body";
        }
        function cursorFor(mode: string): int {
            if (mode === "trimStart" || mode === "trimEnd")
                return Qt.SizeHorCursor;
            if (mode === "move")
                return gestures.pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor;
            return Qt.ArrowCursor;
        }
        // The end of a move or trim: the edit, and every preview back to 0.
        function finishDrag() {
            const mode = gestures.mode;
            gestures.dragging = false;
            if (mode === "move") {
                root.clipDown(false);
                root.moved(root.offsetIndex, root.offsetAtStartInSeconds);
                Project.requestMoveSelectedClips(0, 0, true);
            } else if (mode === "trimStart") {
                const start = root.clip.trackRegionStart + root.offsetAtStartInSeconds;
                root.offsetAtStartInSeconds = 0;
                root.regionChanged(root.clip.clipId, start, root.clip.trackRegionEnd);
            } else if (mode === "trimEnd") {
                const end = root.clip.trackRegionEnd + root.offsetAtEndInSeconds;
                root.offsetAtEndInSeconds = 0;
                root.regionChanged(root.clip.clipId, root.clip.trackRegionStart, end);
            }
        }

        width: body.width
        height: body.height
        enabled: !root.clip.isRecording
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        // The zone under the pointer is looked at only while the pointer is over the clip.
        cursorShape: gestures.pressed ? gestures.cursorFor(gestures.mode)
                                      : hover.hovered ? gestures.cursorFor(gestures.modeAt(hover.point.position.x, hover.point.position.y, true))
                                                      : Qt.ArrowCursor
        onPressed: function (mouse) {
            if (mouse.modifiers & (Qt.ShiftModifier | Qt.ControlModifier | Qt.AltModifier)) {
                mouse.accepted = false;
                return;
            }
            gestures.leftPress = mouse.button === Qt.LeftButton;
            gestures.selectedAtPress = root.clip.isSelected;
            gestures.pressX = mouse.x;
            gestures.dragging = false;
            gestures.mode = gestures.modeAt(mouse.x, mouse.y, gestures.leftPress);
            if (gestures.mode === "fadeIn")
                gestures.pressX = mouse.x - root.fadeInHandleX();
            else if (gestures.mode === "fadeOut")
                gestures.pressX = mouse.x - root.fadeOutHandleX();
            else if (gestures.mode === "move" || !gestures.leftPress)
                root.selectIfNeeded();
            else if (gestures.mode === "body") {
                root.clipBodyPressed();
                Project.playheadPositionInSeconds = (root.trackStartInPixels + mouse.x) / root.pixelsPerSecond;
            }
        }
        onPositionChanged: function (mouse) {
            if (!gestures.pressed)
                return;
            // A fade handle's left edge follows the pointer; the fade-out is the duration the
            // pointer's place gives.
            if (gestures.mode === "fadeIn")
                gestures.fadeInOffset = (mouse.x - gestures.pressX - root.clip.fadeInDuration * root.pixelsPerSecond) / root.pixelsPerSecond;
            else if (gestures.mode === "fadeOut")
                gestures.fadeOutOffset = (body.width - ClipRules.fadeHandleSize - (mouse.x - gestures.pressX)) / root.pixelsPerSecond - root.clip.fadeOutDuration;
        }
        onOffsetChanged: function (pixels, currentPoint, isReleased) {
            if (!gestures.leftPress)
                return;
            const mode = gestures.mode;
            if (mode === "move") {
                // Only a selected clip moves. It already sits at its previewed place, and this
                // area moves with it: the row step and the time offset are both measured from
                // there.
                if (!root.clip.isSelected)
                    return;
                gestures.dragging = true;
                root.clipDown(root.y + currentPoint.y > root.height + 2 * root.marginY);
                Project.requestMoveSelectedClips(root.offsetAtStartInSeconds + Math.floor(pixels) / root.pixelsPerSecond,
                                                 root.offsetIndex + ClipRules.trackStep(currentPoint.y, root.height), false);
            } else if (mode === "trimStart" || mode === "trimEnd") {
                if (!gestures.dragging) {
                    gestures.dragging = true;
                    root.selectIfNeeded();
                }
                const d = Math.floor(pixels) / root.pixelsPerSecond;
                // The left edge, and this area with it, moves with the trim: the offset grows by
                // what the pointer moved since. The right edge moves away from where this area
                // measures: the pointer's whole offset is the trim.
                if (mode === "trimStart")
                    root.offsetAtStartInSeconds = ClipRules.trimStartOffset(root.clip.sourceRegionStart, root.clip.sourceRegionEnd,
                                                                            root.offsetAtStartInSeconds, d);
                else
                    root.offsetAtEndInSeconds = ClipRules.trimEndOffset(root.clip.sourceRegionStart, root.clip.sourceRegionEnd,
                                                                        root.clip.sourceAudioDuration, 0, d);
            }
        }
        // DragableMouseArea's own handler runs first and has reported the release's offset.
        onReleased: function (mouse) {
            const mode = gestures.mode;
            if (mode === "fadeIn")
                root.clip.adjustFadeIn(root.shownFadeIn());
            else if (mode === "fadeOut")
                root.clip.adjustFadeOut(root.shownFadeOut());
            else if (gestures.dragging)
                gestures.finishDrag();
            gestures.fadeInOffset = 0;
            gestures.fadeOutOffset = 0;
            // A click on the header or the body follows; it ends those.
            if (mode !== "move" && mode !== "body")
                gestures.mode = "";
        }
        onCanceled: {
            if (gestures.dragging && gestures.mode === "move") {
                root.clipDown(false);
                Project.requestMoveSelectedClips(0, 0, true);
            }
            gestures.dragging = false;
            gestures.mode = "";
            gestures.fadeInOffset = 0;
            gestures.fadeOutOffset = 0;
            root.offsetAtStartInSeconds = 0;
            root.offsetAtEndInSeconds = 0;
        }
        onClicked: function (mouse) {
            const mode = gestures.mode;
            gestures.mode = "";
            if (gestures.thresholdFlag)
                return;
            if (mouse.button === Qt.RightButton && (mode === "move" || mode === "body"))
                root.openMenu(mouse.x, mouse.y);
            else if (mode === "move" && gestures.selectedAtPress)
                root.selected(root.clip.clipId);
        }

        // The pointer over the clip, only while the project does not record. Not the area's own
        // containsMouse: on Qt 6.4 it stayed true after a click once the pointer had left.
        HoverHandler {
            id: hover

            enabled: !Project.isRecording
        }
    }

    Component {
        id: menuComponent

        Menu {
            enabled: !root.released && !Project.isRecording && !root.clip.isRecording
            onClosed: root.dropMenu()

            MenuItem {
                text: "Split Clip at Playhead"
                enabled: !root.released && root.playheadInside()
                onTriggered: root.split(root.clip.clipId, Project.playheadPositionInSeconds)
            }
            MenuSeparator {}
            MenuItem {
                text: "Reset Fade In"
                onTriggered: root.clip.resetFadeIn()
            }
            MenuItem {
                text: "Reset Fade Out"
                onTriggered: root.clip.resetFadeOut()
            }
            MenuSeparator {}
            MenuItem {
                text: "Copy Clips"
                onTriggered: root.copied()
            }
            MenuItem {
                text: "Cut Clips"
                onTriggered: root.cut()
            }
            MenuSeparator {}
            MenuItem {
                text: "Delete Clips"
                onTriggered: Project.deleteAllSelectedClips()
            }
            MenuSeparator {}
            MenuItem {
                text: "Select All Clips on Track"
                onTriggered: root.allClipsSelected(0)
            }
            MenuItem {
                text: "Select All From This Clip"
                onTriggered: root.allClipsSelected(root.clip.trackRegionStart)
            }
        }
    }

    // An 8 × 8 fade handle: a white outline over a black one shifted by a pixel.
    component FadeHandle: Item {
        width: ClipRules.fadeHandleSize
        height: ClipRules.fadeHandleSize

        Rectangle {
            x: 1
            y: 1
            width: ClipRules.fadeHandleSize
            height: ClipRules.fadeHandleSize
            color: "transparent"
            border.color: "black"
        }
        Rectangle {
            width: ClipRules.fadeHandleSize
            height: ClipRules.fadeHandleSize
            color: "transparent"
            border.color: "white"
        }
    }
}
