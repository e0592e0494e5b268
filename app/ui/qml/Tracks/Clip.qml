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
    readonly property bool resizing: leftTrim.dragging || rightTrim.dragging
    // The part of the source the clip shows (while trimming, with the dragged edge), and the
    // shift from source time to track time.
    readonly property real clipSourceStart: root.clip.sourceRegionStart + (root.resizing ? root.offsetAtStartInSeconds : 0)
    readonly property real clipSourceEnd: root.clip.sourceRegionEnd + (root.resizing ? root.offsetAtEndInSeconds : 0)
    readonly property real sourceToTrack: (root.resizing ? 0 : root.offsetAtStartInSeconds) + root.clip.trackRegionStart - root.clip.sourceRegionStart
    // Only the visible part of the waveform is drawn: a painted item as wide as a long clip at a
    // high zoom would exceed the texture limits.
    readonly property real visibleSourceStart: Math.max(root.clipSourceStart, 0, Project.timelineVisableStart - root.sourceToTrack)
    readonly property real visibleSourceEnd: Math.min(root.clipSourceEnd, root.clip.sourceAudioDuration, Project.timelineVisableEnd - root.sourceToTrack)
    // The fades as the handles show them (with a drag's offset).
    readonly property real fadeInDuration: Math.max(root.clip.fadeInDuration + fadeInHandle.offset, 0)
    readonly property real fadeOutDuration: Math.max(root.clip.fadeOutDuration + fadeOutHandle.offset, 0)
    // The clip menu, made the first time it opens (null until then).
    property alias menu: menuLoader.item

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

    function selectIfNeeded() {
        if (!root.clip.isSelected)
            root.selected(root.clip.clipId);
    }

    // Opens the clip menu at (x, y) in this item. A reset makes every clip of a row at once, so
    // the menu is made when it is first needed, not with the clip.
    function openMenu(x: real, y: real) {
        menuLoader.active = true;
        (menuLoader.item as Menu).popup(root, x, y);
    }

    function playheadInside(): bool {
        return ClipRules.strictlyInside(root.clip.trackRegionStart, root.clip.trackRegionEnd, Project.playheadPositionInSeconds);
    }

    x: root.trackStartInPixels
    y: root.marginY + (root.clip.isSelected ? root.offsetIndex : 0) * (root.height + 2 * root.marginY)
    z: root.clip.isSelected || root.clip.isRecording ? 1 : 0
    width: Math.max(2, root.trackEndInPixels - root.trackStartInPixels)
    height: root.parent ? root.parent.height - 2 * root.marginY : 0

    Connections {
        target: Project

        function onMarqueeChanged(startIndex: int, endIndex: int, startTime: real, endTime: real, style: int) {
            const touched = ClipRules.marqueeTouches(startIndex, endIndex, startTime, endTime, root.trackIndex,
                                                     root.clip.trackRegionStart, root.clip.trackRegionEnd);
            root.selectionStyle = touched ? style : SelectionStyle.Empty;
        }
        // The offset is in seconds.
        function onSelectedClipsMoved(offset: real, offsetIndex: int, released: bool) {
            if (!root.clip.isSelected)
                return;
            root.offsetIndex = offsetIndex;
            root.offsetAtStartInSeconds = offset;
            root.offsetAtEndInSeconds = offset;
        }
        function onSelectedClipsCutAtPlayhead(shouldSelected: bool) {
            if (root.playheadInside() && (!shouldSelected || root.clip.isSelected))
                root.split(root.clip.clipId, Project.playheadPositionInSeconds);
        }
    }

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

        // Shows the fade handles while the pointer is over the clip.
        HoverHandler {
            id: hover

            enabled: !Project.isRecording
        }

        // Below the header: the waveform, the fade wedges and the fade handles.
        Item {
            id: lower

            y: ClipRules.headerHeight + 1
            width: body.width
            height: body.height - y

            WaveformView {
                id: waveform

                objectName: "waveform"
                x: Math.min(root.width, (root.visibleSourceStart - root.clipSourceStart) * root.pixelsPerSecond)
                width: Math.max(0, (root.visibleSourceEnd - root.visibleSourceStart) * root.pixelsPerSecond)
                height: lower.height
                audioEngine: AudioEngine
                sourceAudioId: root.clip.sourceAudioId
                sourceRegionStart: root.visibleSourceStart
                sourceRegionEnd: root.visibleSourceEnd
                pixelsPerSecond: root.pixelsPerSecond
                fullSourceRegionStart: root.clipSourceStart
                fullSourceRegionEnd: root.clipSourceEnd
                sourceFadeInDuration: root.fadeInDuration
                sourceFadeOutDuration: root.fadeOutDuration
                onXChanged: waveform.update()
                onWidthChanged: waveform.update()
                onSourceAudioIdChanged: waveform.update()
                onSourceRegionStartChanged: waveform.update()
                onSourceRegionEndChanged: waveform.update()
                onPixelsPerSecondChanged: waveform.update()
                onFullSourceRegionStartChanged: waveform.update()
                onFullSourceRegionEndChanged: waveform.update()
                onSourceFadeInDurationChanged: waveform.update()
                onSourceFadeOutDurationChanged: waveform.update()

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
                onXChanged: fades.update()
                onWidthChanged: fades.update()
                onHeightChanged: fades.update()
                onPixelsPerSecondChanged: fades.update()
                onSourceRegionStartChanged: fades.update()
                onSourceRegionEndChanged: fades.update()
                onFullSourceRegionStartChanged: fades.update()
                onFullSourceRegionEndChanged: fades.update()
                onSourceFadeInDurationChanged: fades.update()
                onSourceFadeOutDurationChanged: fades.update()
            }
            MouseArea {
                id: bodyArea

                anchors.fill: parent
                enabled: !root.clip.isRecording
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                onPressed: function (mouse) {
                    if (mouse.button === Qt.RightButton) {
                        root.selectIfNeeded();
                        return;
                    }
                    if (mouse.modifiers & (Qt.ShiftModifier | Qt.ControlModifier | Qt.AltModifier)) {
                        mouse.accepted = false;
                        return;
                    }
                    root.clipBodyPressed();
                    Project.playheadPositionInSeconds = (root.trackStartInPixels + mouse.x) / root.pixelsPerSecond;
                }
                onClicked: function (mouse) {
                    if (mouse.button === Qt.RightButton)
                        root.openMenu(mouse.x, lower.y + mouse.y);
                }
            }
            FadeHandle {
                id: fadeInHandle

                x: root.fadeInDuration * root.pixelsPerSecond
                visible: hover.hovered || fadeInHandle.pressed
                enabled: !root.clip.isRecording
                // The handle's left edge follows the pointer.
                onPointerMoved: function (lowerX) {
                    fadeInHandle.offset = (lowerX - fadeInHandle.pressX - root.clip.fadeInDuration * root.pixelsPerSecond) / root.pixelsPerSecond;
                }
                onCommitted: root.clip.adjustFadeIn(root.fadeInDuration)
            }
            FadeHandle {
                id: fadeOutHandle

                x: lower.width - fadeOutHandle.width - root.fadeOutDuration * root.pixelsPerSecond
                visible: hover.hovered || fadeOutHandle.pressed
                enabled: !root.clip.isRecording
                // The duration the pointer's place gives.
                onPointerMoved: function (lowerX) {
                    fadeOutHandle.offset = (lower.width - fadeOutHandle.width - (lowerX - fadeOutHandle.pressX)) / root.pixelsPerSecond - root.clip.fadeOutDuration;
                }
                onCommitted: root.clip.adjustFadeOut(root.fadeOutDuration)
            }
        }

        // The header: the file name, and the move area between the two trim handles.
        Text {
            x: 2
            width: body.width - 4
            height: ClipRules.headerHeight
            clip: true
            verticalAlignment: Text.AlignVCenter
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
        DragableMouseArea {
            id: moveArea

            property bool leftPress: false
            property bool selectedAtPress: false
            property bool dragging: false

            // The release: the edit, then every preview back to 0.
            function finish() {
                if (!moveArea.dragging)
                    return;
                moveArea.dragging = false;
                root.clipDown(false);
                root.moved(root.offsetIndex, root.offsetAtStartInSeconds);
                Project.requestMoveSelectedClips(0, 0, true);
            }

            width: body.width
            height: ClipRules.headerHeight
            enabled: !root.clip.isRecording
            acceptedButtons: Qt.LeftButton | Qt.RightButton
            cursorShape: moveArea.pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
            onPressed: function (mouse) {
                if (mouse.modifiers & (Qt.ShiftModifier | Qt.ControlModifier | Qt.AltModifier)) {
                    mouse.accepted = false;
                    return;
                }
                moveArea.leftPress = mouse.button === Qt.LeftButton;
                moveArea.selectedAtPress = root.clip.isSelected;
                root.selectIfNeeded();
            }
            onOffsetChanged: function (pixels, currentPoint, isReleased) {
                if (!moveArea.leftPress || !root.clip.isSelected)
                    return;
                if (isReleased) {
                    moveArea.finish();
                    return;
                }
                moveArea.dragging = true;
                // The clip already sits at its previewed place and this area moves with it: the
                // row step and the time offset are both measured from there.
                const step = ClipRules.trackStep(currentPoint.y, root.height);
                root.clipDown(root.y + currentPoint.y > root.height + 2 * root.marginY);
                Project.requestMoveSelectedClips(root.offsetAtStartInSeconds + Math.floor(pixels) / root.pixelsPerSecond,
                                                 root.offsetIndex + step, false);
            }
            // A release back on the press point reports no offset; after a release that did, this
            // finds the drag finished already (the control's own handler runs first).
            onReleased: moveArea.finish()
            onCanceled: {
                if (!moveArea.dragging)
                    return;
                moveArea.dragging = false;
                root.clipDown(false);
                Project.requestMoveSelectedClips(0, 0, true);
            }
            onClicked: function (mouse) {
                if (moveArea.thresholdFlag)
                    return;
                if (mouse.button === Qt.RightButton)
                    root.openMenu(mouse.x, mouse.y);
                else if (moveArea.selectedAtPress)
                    root.selected(root.clip.clipId);
            }
        }
        TrimHandle {
            id: leftTrim

            enabled: !root.clip.isRecording
            onDragStarted: root.selectIfNeeded()
            onTrimmed: function (pixels) {
                root.offsetAtStartInSeconds = ClipRules.trimStartOffset(root.clip.sourceRegionStart, root.clip.sourceRegionEnd,
                                                                        root.offsetAtStartInSeconds, Math.floor(pixels) / root.pixelsPerSecond);
            }
            onCommitted: {
                const start = root.clip.trackRegionStart + root.offsetAtStartInSeconds;
                const end = root.clip.trackRegionEnd;
                root.offsetAtStartInSeconds = 0;
                root.regionChanged(root.clip.clipId, start, end);
            }
            onAbandoned: root.offsetAtStartInSeconds = 0
        }
        TrimHandle {
            id: rightTrim

            x: body.width - rightTrim.width
            enabled: !root.clip.isRecording
            onDragStarted: root.selectIfNeeded()
            onTrimmed: function (pixels) {
                root.offsetAtEndInSeconds = ClipRules.trimEndOffset(root.clip.sourceRegionStart, root.clip.sourceRegionEnd, root.clip.sourceAudioDuration,
                                                                    root.offsetAtEndInSeconds, Math.floor(pixels) / root.pixelsPerSecond);
            }
            onCommitted: {
                const start = root.clip.trackRegionStart;
                const end = root.clip.trackRegionEnd + root.offsetAtEndInSeconds;
                root.offsetAtEndInSeconds = 0;
                root.regionChanged(root.clip.clipId, start, end);
            }
            onAbandoned: root.offsetAtEndInSeconds = 0
        }
    }

    Loader {
        id: menuLoader

        active: false
        sourceComponent: menuComponent
    }
    Component {
        id: menuComponent

        Menu {
            enabled: !Project.isRecording && !root.clip.isRecording

            MenuItem {
                text: "Split Clip at Playhead"
                enabled: root.playheadInside()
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

    // An 8 × 8 fade handle at the top of the body: a white outline over a black one shifted by
    // a pixel. While dragged it reports the pointer's x in its parent; `offset` is the change of
    // the fade's duration that the drag gives, 0 again after the release.
    component FadeHandle: MouseArea {
        id: handle

        property real offset: 0
        property real pressX: 0

        signal pointerMoved(real parentX)
        signal committed

        width: 8
        height: 8
        onPressed: function (mouse) {
            handle.pressX = mouse.x;
        }
        onPositionChanged: function (mouse) {
            if (handle.pressed)
                handle.pointerMoved(handle.mapToItem(handle.parent, mouse.x, mouse.y).x);
        }
        onReleased: {
            handle.committed();
            handle.offset = 0;
        }
        onCanceled: handle.offset = 0

        Rectangle {
            x: 1
            y: 1
            width: 8
            height: 8
            color: "transparent"
            border.color: "black"
        }
        Rectangle {
            width: 8
            height: 8
            color: "transparent"
            border.color: "white"
        }
    }

    // A 3-pixel end of the header that trims the clip, once a drag has started (DragableMouseArea's
    // threshold): `trimmed` reports each further offset in pixels (the handle moves with the
    // edge), `committed` the release and `abandoned` a drag the window took away.
    component TrimHandle: DragableMouseArea {
        id: trim

        property bool dragging: false

        signal dragStarted
        signal trimmed(int pixels)
        signal committed
        signal abandoned

        function finish() {
            if (!trim.dragging)
                return;
            trim.dragging = false;
            trim.committed();
        }

        width: ClipRules.trimHandleWidth
        height: ClipRules.headerHeight
        cursorShape: Qt.SizeHorCursor
        onOffsetChanged: function (pixels, currentPoint, isReleased) {
            if (!trim.dragging) {
                trim.dragging = true;
                trim.dragStarted();
            }
            trim.trimmed(pixels);
            if (isReleased)
                trim.finish();
        }
        // A release back on the press point reports no offset; after a release that did, this
        // finds the trim finished already (the control's own handler runs first).
        onReleased: trim.finish()
        onCanceled: {
            if (!trim.dragging)
                return;
            trim.dragging = false;
            trim.abandoned();
        }
    }
}
