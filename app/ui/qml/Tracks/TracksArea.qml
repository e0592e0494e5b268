pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tarnu.ViewModels
import Tarnu.Views
import "../Controls"
import "../Fonts"
import "../Icons"
import ".."
import "TimelineRules.js" as TimelineRules

// The middle of the main window: the track headers at the left, the timeline of track rows at
// the right with the header bar (time ruler and chapter strip) above them, the master lane
// below and the mini-map under everything. It owns the scale (through Project.pixelsPerSecond,
// the one source), the scroll offsets and the visible range it reports to the project, following
// the playhead, the playhead's knob, the marquee, the selection region, the drop of audio files
// and the effect chooser of the headers.
//
// Nothing here is flickable: the timeline scrolls only through scrollHorizontal and
// scrollVertical (wheel, scroll bars, zoom, follow, seeks, mini-map); the header column
// follows the vertical offset and the header bar the horizontal one. Content coordinates are
// the timeline's view coordinates plus the offsets.
Item {
    id: root

    readonly property TrackListViewModel trackList: trackListModel
    readonly property real zoomValue: TimelineRules.zoomValueForScale(Project.pixelsPerSecond)
    readonly property real zoomValueMin: TimelineRules.zoomValueMin
    readonly property real zoomValueMax: TimelineRules.zoomValueMax

    // The scroll offsets (pixels; the horizontal one whole).
    property real contentX: 0
    property real contentY: 0
    readonly property real contentWidth: TimelineRules.contentWidth(Project.pixelsPerSecond, Project.endOfProjectInSeconds)
    readonly property real contentHeight: TimelineRules.contentHeight(trackListModel.numberOfTracks)
    readonly property real viewWidth: timeline.width
    readonly property real viewHeight: tracksViewport.height
    // While a zoom writes the scale: the scroll that follows reports the new range once.
    property bool zooming: false

    // The marquee, in content pixels; selectionStyle is Empty while idle.
    property point marqueeAnchor: Qt.point(0, 0)
    property point marqueeMoving: Qt.point(0, 0)
    property int selectionStyle: SelectionStyle.Empty
    property bool marqueeShown: false
    readonly property var marqueeRect: TimelineRules.spannedRect(root.marqueeAnchor, root.marqueeMoving)

    // The selection region: times in seconds, y in content pixels. It shows while it has the
    // keyboard focus and follows the pointer until the release.
    property real regionAnchorTime: 0
    property real regionPointerTime: 0
    property real regionAnchorY: 0
    property real regionPointerY: 0
    property bool regionShown: false
    property bool regionFollowing: false
    readonly property var regionRect: TimelineRules.regionRect(root.regionAnchorTime, root.regionPointerTime, root.regionAnchorY,
        root.regionPointerY, Project.pixelsPerSecond, root.contentWidth, root.contentHeight)

    // Where a drop would import: seconds, and the top of the row (content pixels).
    property real dropTime: 0
    property real dropY: 0

    // The chapter drag guide: its place in content pixels while a flag is dragged.
    property real guidePosition: 0
    property bool guideShown: false

    // What the effect chooser's pick goes to, while it is open.
    property var effectHandler: null
    property real previousPinchScale: 1

    // The parts the tests reach.
    readonly property alias headerList: headerList
    readonly property alias rowList: rowList
    readonly property alias headerBar: headerBar
    readonly property alias playhead: playhead
    readonly property alias miniMap: miniMap
    readonly property alias masterTrack: masterTrack
    readonly property alias effectsWindow: effectsWindow
    readonly property alias regionMenu: regionMenu
    readonly property alias ruler: ruler
    readonly property alias dropZone: dropZone

    // ---- zoom

    function resetZoomLevel() {
        root.setPixelsPerSecond(TimelineRules.defaultScale, null);
    }
    // A zoom step; without an anchor time the playhead comes to the view's middle.
    function changeZoomLevel(delta, anchorPositionInSeconds) {
        root.setPixelsPerSecond(TimelineRules.scaleForZoomValue(TimelineRules.clampZoomValue(root.zoomValue + delta)), anchorPositionInSeconds);
    }
    function setPixelsPerSecond(pixelsPerSecond, anchorPositionInSeconds) {
        const oldScale = Project.pixelsPerSecond;
        const oldOffset = root.contentX;
        root.zooming = true;
        Project.pixelsPerSecond = pixelsPerSecond;
        root.zooming = false;
        // The project keeps the scale in single precision: the offset follows the stored one.
        root.scrollHorizontal(TimelineRules.zoomOffset(oldScale, oldOffset, Project.pixelsPerSecond, anchorPositionInSeconds,
            Project.playheadPositionInSeconds, root.viewWidth));
        root.reportViewport();
    }

    // ---- scrolling and reporting

    function scrollHorizontal(x: real) {
        root.contentX = TimelineRules.clampHorizontal(x, root.contentWidth, root.viewWidth);
    }
    function scrollVertical(y: real) {
        root.contentY = TimelineRules.clampVertical(y, root.contentHeight, root.viewHeight);
    }
    function reportVisibleRange() {
        const range = TimelineRules.visibleRange(root.contentX, root.viewWidth, Project.pixelsPerSecond);
        Project.timelineVisableStart = range.start;
        Project.timelineVisableEnd = range.end;
    }
    // The viewport width in seconds and the visible range. The project's end is only read: it
    // reads one viewport at least, so writing it back would grow it at each write.
    function reportViewport() {
        Project.projectViewportWidthInSeconds = TimelineRules.viewportWidthSeconds(root.viewWidth, Project.pixelsPerSecond);
        root.reportVisibleRange();
    }

    onContentXChanged: {
        if (!root.zooming)
            root.reportVisibleRange();
    }
    onViewWidthChanged: {
        root.reportViewport();
        root.scrollHorizontal(root.contentX);
    }
    onContentWidthChanged: root.scrollHorizontal(root.contentX)
    onViewHeightChanged: root.scrollVertical(root.contentY)
    onContentHeightChanged: root.scrollVertical(root.contentY)
    Component.onCompleted: root.reportViewport()

    // ---- the marquee and the region

    function contentPoint(item: Item, x: real, y: real): point {
        const p = item.mapToItem(tracksViewport, x, y);
        return Qt.point(p.x + root.contentX, p.y + root.contentY);
    }
    // From the points themselves: a change handler of the moving point may run before the
    // rectangle's binding has seen it.
    function marqueeArgs(): var {
        return TimelineRules.marqueeArgs(TimelineRules.spannedRect(root.marqueeAnchor, root.marqueeMoving), Project.pixelsPerSecond);
    }
    function emitMarquee() {
        const args = root.marqueeArgs();
        Project.marqueeChanged(args.startIndex, args.endIndex, args.startTime, args.endTime, root.selectionStyle);
    }
    function startMarquee(point: point, style: int) {
        root.selectionStyle = style;
        root.marqueeAnchor = point;
        root.marqueeShown = true;
        root.marqueeMoving = point;
    }
    function releaseMarquee() {
        const args = root.marqueeArgs();
        trackListModel.selectClips(args.startIndex, args.endIndex, args.startTime, args.endTime, root.selectionStyle);
        root.selectionStyle = SelectionStyle.Empty;
        root.marqueeShown = false;
        root.marqueeMoving = Qt.point(0, 0);
    }
    onMarqueeMovingChanged: root.emitMarquee()

    function startRegion(point: point) {
        Project.selectionRegionOn = false;
        const time = point.x / Project.pixelsPerSecond;
        root.regionAnchorTime = time;
        root.regionPointerTime = time;
        root.regionAnchorY = point.y;
        root.regionPointerY = point.y;
        root.regionShown = true;
        root.regionFollowing = true;
        region.forceActiveFocus();
    }
    function releaseRegion() {
        root.regionFollowing = false;
        Project.selectionRegionOn = true;
    }
    // The region loses the keyboard focus (to the track area) and hides.
    function dropRegion() {
        if (region.activeFocus)
            root.forceActiveFocus();
        root.regionShown = false;
        root.regionFollowing = false;
    }
    // "copy", "cut" or "delete" over the region's tracks and times (the end index is the one
    // after the last covered track), then the region goes.
    function applyRegionCommand(command: string) {
        const args = TimelineRules.regionArgs(root.regionRect, Project.pixelsPerSecond);
        if (command === "copy")
            trackListModel.copyClipsInRegion(args.startIndex, args.endIndex, args.startTime, args.endTime);
        else if (command === "cut")
            trackListModel.cutClipsInRegion(args.startIndex, args.endIndex, args.startTime, args.endTime);
        else
            trackListModel.deleteClipsInRegion(args.startIndex, args.endIndex, args.startTime, args.endTime);
        root.dropRegion();
    }
    function regionCommandFromMenu(command: string) {
        if (Project.isRecording || !Project.selectionRegionOn)
            return;
        root.applyRegionCommand(command);
    }

    // ---- drop and effects

    function placeDropIndicator(viewX: real, viewY: real) {
        const target = TimelineRules.dropTarget(viewX + root.contentX, viewY + root.contentY, Project.pixelsPerSecond);
        root.dropTime = target.time;
        root.dropY = target.rowTop;
    }
    function showPluginSelectionWindow(slotName: string, trackName: string, handler: var) {
        root.effectHandler = handler;
        effectsWindow.title = "Select " + slotName + " for " + trackName;
        effectsWindow.show();
        effectsWindow.requestActivate();
    }
    function closeEffectsWindow() {
        root.effectHandler = null;
        effectsWindow.close();
    }

    TrackListViewModel {
        id: trackListModel

        project: Project
    }

    Connections {
        target: Project

        function onPixelsPerSecondChanged() {
            if (!root.zooming)
                root.reportViewport();
        }
        function onPlayheadPositionInSecondsChanged() {
            if (!Project.playheadFollowModeOn)
                return;
            const start = TimelineRules.followStart(Project.timelineVisableStart, Project.timelineVisableEnd, Project.playheadPositionInSeconds);
            if (start !== null)
                root.scrollHorizontal(start * Project.pixelsPerSecond);
        }
        function onSeekToStart() {
            if (Project.isRecording)
                return;
            Project.playheadPositionInSeconds = 0;
            root.scrollHorizontal(0);
        }
        function onSeekToEnd() {
            if (Project.isRecording)
                return;
            Project.playheadPositionInSeconds = TimelineRules.seekToEndPosition(root.contentWidth, Project.pixelsPerSecond);
            root.scrollHorizontal(TimelineRules.seekToEndOffset(root.contentWidth, root.viewWidth));
        }
        function onSelectionRegionCopied() {
            root.regionCommandFromMenu("copy");
        }
        function onSelectionRegionCut() {
            root.regionCommandFromMenu("cut");
        }
        function onSelectionRegionDeleted() {
            root.regionCommandFromMenu("delete");
        }
        function onClipsWillReload() {
            root.dropRegion();
        }
        // A reload rebuilds the headers: a pick would reach a header that is gone, or the track
        // that took its place.
        function onTracksWillReload() {
            root.closeEffectsWindow();
        }
        function onIndicatorLinePositionUpdated(position: real, released: bool) {
            root.guidePosition = position;
            root.guideShown = !released;
        }
    }

    // Wheel over any part that does not take it: zoom, or scroll.
    MouseArea {
        id: wheelArea

        objectName: "wheelArea"
        anchors.fill: parent
        acceptedButtons: Qt.NoButton
        onWheel: wheel => {
            const action = TimelineRules.wheelAction(wheel.modifiers, TimelineRules.wheelDelta(wheel.pixelDelta, wheel.angleDelta));
            if (action.zoomDelta !== 0) {
                const anchor = TimelineRules.timeAt(wheel.x - TimelineRules.headerColumnWidth, root.contentX, Project.pixelsPerSecond);
                root.changeZoomLevel(action.zoomDelta, anchor);
                return;
            }
            if (action.followOff)
                Project.turnOffPlayheadFollwModeIfNeeded();
            root.scrollHorizontal(root.contentX + action.scrollX);
            root.scrollVertical(root.contentY + action.scrollY);
        }
    }
    // A pinch zooms at its centre (touch devices).
    PinchHandler {
        target: null
        onActiveChanged: root.previousPinchScale = 1
        onActiveScaleChanged: {
            const delta = TimelineRules.pinchZoomDelta(activeScale, root.previousPinchScale);
            root.previousPinchScale = activeScale;
            root.changeZoomLevel(delta, TimelineRules.timeAt(centroid.position.x - TimelineRules.headerColumnWidth, root.contentX, Project.pixelsPerSecond));
        }
    }

    // ---- the header column

    Rectangle {
        id: headerColumn

        objectName: "headerColumn"
        width: TimelineRules.headerColumnWidth
        height: miniMap.y
        color: "#18171c"

        Item {
            objectName: "headerViewport"
            y: TimelineRules.headerBarHeight
            width: parent.width
            height: tracksViewport.height
            clip: true

            TrackHeaderListView {
                id: headerList

                y: -root.contentY
                width: parent.width
                trackList: trackListModel
                visibleTop: root.contentY
                visibleBottom: root.contentY + root.viewHeight
                onShowPluginSelectionWindow: (slotName, trackName, handler) => root.showPluginSelectionWindow(slotName, trackName, handler)
            }
        }
        Rectangle {
            objectName: "headerColumnBar"
            width: parent.width
            height: TimelineRules.headerBarHeight
            color: "#23212b"

            Rectangle {
                y: TimelineRules.headerBarHeight / 2
                width: parent.width
                height: 1
                color: "#33303f"
            }
            MirelButton {
                id: addTrackButton

                objectName: "addTrackButton"
                anchors.left: parent.left
                anchors.leftMargin: 8
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                height: 27
                disabled: headerList.isFull
                toolTipText: "Add Track\nAt most " + headerList.trackCountMax + " tracks can be added."
                onMouseDown: trackListModel.addTrack(trackListModel.numberOfTracks)

                PlusIcon {
                    anchors.centerIn: parent
                    width: 12
                    height: 12
                    fillColor: Qt.rgba(1, 1, 1, addTrackButton.disabled ? 0.32 : 0.8)
                }
            }
            MirelButton {
                objectName: "followButton"
                anchors.right: parent.right
                anchors.rightMargin: 9
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 6
                height: 27
                active: Project.playheadFollowModeOn
                backgroundColor: active ? "#329a53" : "#33303f"
                toolTipText: "Follow Playhead\nWhen enabled, the playhead will be kept visible in the tracks area."
                onMouseDown: Project.togglePlayheadFollowModeOn()

                // The icon of the resource tree, drawn by a canvas: an Image's texture stays
                // in the scene graph's texture cache after its window has gone.
                Canvas {
                    readonly property url source: Qt.resolvedUrl("../Images/iconCatchPlayHead@2x.png")

                    objectName: "followIcon"
                    anchors.centerIn: parent
                    width: 16
                    height: 16
                    Component.onCompleted: loadImage(source)
                    onImageLoaded: requestPaint()
                    onPaint: {
                        const context = getContext("2d");
                        context.reset();
                        if (isImageLoaded(source))
                            context.drawImage(source, 0, 0, width, height);
                    }
                }
            }
        }
    }

    // ---- the timeline column

    Rectangle {
        id: timeline

        objectName: "timeline"
        x: TimelineRules.headerColumnWidth
        width: Math.max(0, root.width - x)
        height: miniMap.y
        color: "#23212b"
        clip: true

        Rectangle {
            y: 39
            width: parent.width
            height: 1
            color: "#33303f"
        }
        Rectangle {
            y: 60
            width: parent.width
            height: 1
            color: "#18171c"
        }
        // Ticks and labels over the whole column, under the rows.
        TimeRulerView {
            id: ruler

            // Everything the ruler draws with: any change repaints it once.
            readonly property var drawn: [ruler.offsetX, ruler.visibleStart, ruler.visibleEnd, ruler.pixelsPerSecond, ruler.width,
                ruler.height]

            objectName: "ruler"
            width: parent.width
            height: parent.height
            offsetX: root.contentX
            visibleStart: Project.timelineVisableStart
            visibleEnd: Project.timelineVisableEnd
            pixelsPerSecond: Project.pixelsPerSecond
            textFont.family: Fonts.robotoMono.font.family
            textFont.pointSize: Fonts.portableFontPointSize(10)
            textColor: "#acaab3"
            onDrawnChanged: ruler.update()
        }
        TrackAreaHeaderBar {
            id: headerBar

            objectName: "headerBar"
            width: parent.width
            height: TimelineRules.headerBarHeight
            offset: root.contentX
            contentWidth: root.contentWidth
        }

        Item {
            id: tracksViewport

            objectName: "tracksViewport"
            y: TimelineRules.headerBarHeight
            width: parent.width
            height: Math.max(0, masterTrack.y - y)
            clip: true

            Item {
                id: content

                objectName: "content"
                x: -root.contentX
                y: -root.contentY
                width: root.contentWidth
                height: root.contentHeight

                TrackListView {
                    id: rowList

                    width: parent.width
                    trackList: trackListModel
                    visibleTop: root.contentY
                    visibleBottom: root.contentY + root.viewHeight
                }
                Rectangle {
                    objectName: "marquee"
                    visible: root.marqueeShown
                    x: root.marqueeRect.x
                    y: root.marqueeRect.y
                    width: root.marqueeRect.width
                    height: root.marqueeRect.height
                    color: Qt.rgba(1, 1, 1, 0.08)
                    border.width: 1
                    border.color: "white"

                    Rectangle {
                        anchors.fill: parent
                        anchors.margins: -1
                        color: "transparent"
                        border.width: 1
                        border.color: "black"
                    }
                }
                Rectangle {
                    id: region

                    objectName: "region"
                    visible: root.regionShown
                    x: root.regionRect.x
                    y: root.regionRect.y
                    width: root.regionRect.width
                    height: root.regionRect.height
                    color: Qt.rgba(1, 1, 0, 0.1)
                    Keys.onEscapePressed: root.dropRegion()
                    onActiveFocusChanged: {
                        if (activeFocus)
                            return;
                        root.regionShown = false;
                        root.regionFollowing = false;
                        Project.selectionRegionOn = false;
                    }

                    MouseArea {
                        anchors.fill: parent
                        acceptedButtons: Qt.RightButton
                        enabled: root.regionShown && !root.regionFollowing
                        onPressed: mouse => {
                            if (Project.isRecording)
                                return;
                            regionMenu.popup(region, mouse.x, mouse.y);
                        }
                    }
                }
                Rectangle {
                    objectName: "dropIndicator"
                    visible: dropZone.containsDrag
                    x: root.dropTime * Project.pixelsPerSecond
                    y: root.dropY
                    width: 1
                    height: TimelineRules.trackHeight
                    color: "#54cd7a"
                }
            }
            // Files dropped on the rows' content are imported there.
            DropZone {
                id: dropZone

                objectName: "dropZone"
                width: Math.max(0, Math.min(parent.width, root.contentWidth - root.contentX))
                height: Math.max(0, Math.min(parent.height, root.contentHeight - root.contentY))
                fileExtensions: ["wav", "mp3"]
                onEntered: drag => root.placeDropIndicator(drag.x, drag.y)
                onPositionChanged: drag => root.placeDropIndicator(drag.x, drag.y)
                onDropAccepted: fileUrl => Project.importAudioFile(fileUrl, TimelineRules.dropIndex(root.dropY), root.dropTime)
            }
        }
        Rectangle {
            objectName: "chapterGuide"
            visible: root.guideShown
            x: TimelineRules.guideX(root.guidePosition, root.contentX)
            y: TimelineRules.guideTop
            width: 1
            height: Math.max(0, parent.height - y)
            color: Qt.rgba(1, 1, 1, 0.16)
        }
        ScrollBar {
            objectName: "horizontalScrollBar"
            orientation: Qt.Horizontal
            y: tracksViewport.y + tracksViewport.height - height
            width: tracksViewport.width
            size: root.contentWidth > 0 ? Math.min(1, root.viewWidth / root.contentWidth) : 1
            position: root.contentWidth > 0 ? root.contentX / root.contentWidth : 0
            policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            // Only the user's moves (the binding's own updates leave it where the offset is).
            onPositionChanged: {
                if (!pressed)
                    return;
                Project.turnOffPlayheadFollwModeIfNeeded();
                root.scrollHorizontal(position * root.contentWidth);
            }
        }
        ScrollBar {
            objectName: "verticalScrollBar"
            orientation: Qt.Vertical
            x: tracksViewport.width - width
            y: tracksViewport.y
            height: tracksViewport.height
            size: root.contentHeight > 0 ? Math.min(1, root.viewHeight / root.contentHeight) : 1
            position: root.contentHeight > 0 ? root.contentY / root.contentHeight : 0
            policy: size < 1 ? ScrollBar.AlwaysOn : ScrollBar.AlwaysOff
            onPositionChanged: {
                if (pressed)
                    root.scrollVertical(position * root.contentHeight);
            }
        }
    }

    // Presses on the rows that the rows and clips let through (and below the headers).
    MouseArea {
        id: backgroundArea

        objectName: "backgroundArea"
        y: TimelineRules.headerBarHeight
        z: -1
        width: root.width
        height: tracksViewport.height
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: mouse => {
            root.forceActiveFocus();
            if (mouse.modifiers === Qt.NoModifier) {
                Project.deselectAllClips();
                Project.deselectChapter();
            }
            if (mouse.button !== Qt.LeftButton)
                return;
            const timelineX = mouse.x - TimelineRules.headerColumnWidth;
            if (timelineX >= 0)
                Project.playheadPositionInSeconds = TimelineRules.timeAt(timelineX, root.contentX, Project.pixelsPerSecond);
            const point = root.contentPoint(backgroundArea, mouse.x, mouse.y);
            if (mouse.modifiers & Qt.AltModifier) {
                root.startRegion(point);
            } else {
                root.dropRegion();
                root.startMarquee(point, mouse.modifiers & Qt.ControlModifier ? SelectionStyle.Toggle : mouse.modifiers & Qt.ShiftModifier ? SelectionStyle.Union : SelectionStyle.Mono);
            }
        }
        onPositionChanged: mouse => {
            const point = root.contentPoint(backgroundArea, mouse.x, mouse.y);
            if (root.marqueeShown) {
                root.marqueeMoving = point;
            } else if (root.regionFollowing) {
                root.regionPointerTime = point.x / Project.pixelsPerSecond;
                root.regionPointerY = point.y;
            }
        }
        onReleased: mouse => {
            if (mouse.button !== Qt.LeftButton)
                return;
            if (root.marqueeShown)
                root.releaseMarquee();
            else if (root.regionFollowing)
                root.releaseRegion();
        }
    }

    MasterTrack {
        id: masterTrack

        objectName: "masterTrack"
        y: miniMap.y - height
        width: root.width
        height: TimelineRules.masterHeight
        onShowPluginSelectionWindow: (slotName, trackName, handler) => root.showPluginSelectionWindow(slotName, trackName, handler)
    }
    // Over the timeline column and the master lane, under the mini-map.
    Item {
        objectName: "playheadLayer"
        x: TimelineRules.headerColumnWidth
        width: timeline.width
        height: miniMap.y
        clip: true

        Playhead {
            id: playhead

            width: parent.width
            height: parent.height
            offset: root.contentX
        }
    }
    MiniMap {
        id: miniMap

        objectName: "miniMap"
        y: root.height - height
        width: root.width
        height: TimelineRules.miniMapHeight
        onCentreRequested: viewStart => {
            Project.turnOffPlayheadFollwModeIfNeeded();
            root.scrollHorizontal(viewStart * Project.pixelsPerSecond);
        }
    }

    EffectsWindow {
        id: effectsWindow

        onEffectSelected: effectId => {
            const handler = root.effectHandler;
            root.closeEffectsWindow();
            if (handler)
                handler(effectId);
        }
        onVisibleChanged: {
            if (!visible)
                root.effectHandler = null;
        }
    }
    Menu {
        id: regionMenu

        objectName: "regionMenu"
        // The region keeps the keyboard focus while its menu is open.
        focus: false

        MenuItem {
            text: "Copy Region"
            onTriggered: root.applyRegionCommand("copy")
        }
        MenuItem {
            text: "Cut Region"
            onTriggered: root.applyRegionCommand("cut")
        }
        MenuSeparator {}
        MenuItem {
            text: "Delete Region"
            onTriggered: root.applyRegionCommand("delete")
        }
    }
}
