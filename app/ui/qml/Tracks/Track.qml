pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tarnu.ViewModels
import "TimelineRules.js" as TimelineRules

// One track's row in the timeline: its clip list, one Clip per clip, the row menu, and the
// list's model resets around recordings and imports that the project makes elsewhere. The x axis
// is the timeline's content (time × Project.pixelsPerSecond).
Item {
    id: root

    required property var track
    required property int index

    readonly property alias clipList: clips
    // The row menu, made the first time it opens (null until then).
    property Menu menu: null
    // Whether this row holds an open reset of its list for a recording stop or an import, so
    // that the end always pairs with the begin.
    property bool stopResetOpen: false
    property bool importResetOpen: false
    // Where the row menu was opened: "Remove Gap" works there.
    property real menuX: 0
    // The visible time range for the row's clips, kept as it was while the row is hidden: a
    // scroll or zoom then re-evaluates nothing in a row that is not seen.
    property real visibleRangeStart
    property real visibleRangeEnd

    signal allClipsSelected(int index, real fromSecond)
    signal clipDown(bool down)
    signal selected(int trackId)

    // The clip items of the row, for the project's previews.
    function clipItems(): list<Item> {
        const items = [];
        for (let i = 0; i < clipRepeater.count; ++i)
            items.push(clipRepeater.itemAt(i));
        return items;
    }

    // Opens the row menu at (x, y) in the row.
    function openMenu(x: real, y: real) {
        root.menuX = x;
        if (root.menu === null)
            root.menu = menuComponent.createObject(root) as Menu;
        root.menu.popup(root, x, y);
    }

    implicitHeight: TimelineRules.trackHeight

    ClipListViewModel {
        id: clips

        project: Project
        trackId: root.track.trackId
    }

    Connections {
        target: Project

        function onRecordingWillStart() {
            clips.beginClipsReset();
        }
        function onRecordingDidStart() {
            clips.endClipsReset();
        }
        function onRecordingWillStop() {
            if (!root.track.isArmedForRecording)
                return;
            root.stopResetOpen = true;
            clips.beginClipsReset();
        }
        function onRecordingDidStop() {
            if (!root.stopResetOpen)
                return;
            root.stopResetOpen = false;
            clips.endClipsReset();
        }
        function onImportWillStart(index: int) {
            if (index !== root.index)
                return;
            root.importResetOpen = true;
            clips.beginClipsReset();
        }
        function onImportHasStarted(index: int) {
            if (!root.importResetOpen)
                return;
            root.importResetOpen = false;
            clips.endClipsReset();
        }
        // What the clips preview, handed to each.
        function onMarqueeChanged(startIndex: int, endIndex: int, startTime: real, endTime: real, style: int) {
            for (const item of root.clipItems())
                (item as Clip).previewMarquee(startIndex, endIndex, startTime, endTime, style);
        }
        // The offset is in seconds.
        function onSelectedClipsMoved(offset: real, offsetIndex: int, released: bool) {
            for (const item of root.clipItems())
                (item as Clip).previewMove(offset, offsetIndex);
        }
        function onSelectedClipsCutAtPlayhead(shouldSelected: bool) {
            for (const item of root.clipItems())
                (item as Clip).cutAtPlayhead(shouldSelected);
        }
    }

    Binding on visibleRangeStart {
        when: root.visible
        value: Project.timelineVisableStart
        restoreMode: Binding.RestoreNone
    }
    Binding on visibleRangeEnd {
        when: root.visible
        value: Project.timelineVisableEnd
        restoreMode: Binding.RestoreNone
    }

    Rectangle {
        anchors.fill: parent
        color: root.track.isSelected ? Qt.rgba(1, 1, 1, 0.04) : "transparent"
    }
    Rectangle {
        width: root.width
        height: 1
        visible: root.index === 0
        color: Qt.rgba(1, 1, 1, 0.08)
    }
    Rectangle {
        y: root.height - 1
        width: root.width
        height: 1
        color: Qt.rgba(1, 1, 1, 0.08)
    }

    // Any press takes the keyboard focus and selects the track; all but the right button then go
    // on to the track area below (marquee, region, playhead).
    MouseArea {
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: function (mouse) {
            root.forceActiveFocus();
            root.selected(root.track.trackId);
            if (mouse.button !== Qt.RightButton)
                mouse.accepted = false;
        }
        onClicked: function (mouse) {
            root.openMenu(mouse.x, mouse.y);
        }
    }

    Repeater {
        id: clipRepeater

        objectName: "clipItems"
        model: clips
        // A reset lets go of every item at once; what they made stops reading their clips.
        onItemRemoved: function (index, item) {
            (item as Clip).release();
        }

        Clip {
            trackIndex: root.index
            visibleRangeStart: root.visibleRangeStart
            visibleRangeEnd: root.visibleRangeEnd
            onSelected: function (clipId) {
                root.selected(root.track.trackId);
                clips.selectClip(clipId);
            }
            onRegionChanged: function (clipId, start, end) {
                clips.adjustClipRegion(clipId, start, end);
            }
            onSplit: function (clipId, start) {
                clips.cutClipByRegion(clipId, start, start);
            }
            onMoved: function (offsetIndex, offset) {
                clips.shiftSelectedClips(offsetIndex, offset);
            }
            onDeleted: function (clipId) {
                clips.deleteClip(clipId);
            }
            onCopied: Project.copySelectedClips()
            onCut: Project.cutSelectedClips()
            onPasted: Project.pasteSelectedClips()
            onAllClipsSelected: function (fromSecond) {
                root.allClipsSelected(root.index, fromSecond);
            }
            onClipDown: function (down) {
                root.clipDown(down);
            }
            onClipBodyPressed: root.selected(root.track.trackId)
        }
    }

    // While the project records the row and its clips take no press and show why.
    MouseArea {
        objectName: "recordingLock"
        anchors.fill: parent
        z: 2
        visible: Project.isRecording
        acceptedButtons: Qt.AllButtons
        hoverEnabled: true
        cursorShape: Qt.ForbiddenCursor
    }

    Component {
        id: menuComponent

        Menu {
            enabled: !Project.isRecording

            MenuItem {
                text: "Remove Gap"
                onTriggered: clips.removeGap(root.menuX / Project.pixelsPerSecond)
            }
            MenuSeparator {}
            MenuItem {
                text: "Paste Clips at Playhead"
                enabled: Project.canPaste && !Project.isRecording
                onTriggered: Project.pasteSelectedClips()
            }
            MenuSeparator {}
            MenuItem {
                text: "Select Clips on Track"
                onTriggered: root.allClipsSelected(root.index, 0)
            }
            MenuItem {
                text: "Select Clips From Playhead"
                onTriggered: root.allClipsSelected(root.index, Project.playheadPositionInSeconds)
            }
        }
    }
}
