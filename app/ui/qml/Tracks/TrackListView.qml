pragma ComponentBehavior: Bound

import QtQuick
import Tarnu.ViewModels
import "TimelineRules.js" as TimelineRules

// The timeline's rows: one Track per track of the list, 150 high with no spacing, as wide as
// the timeline's content. Rows outside the vertical window (visibleTop..visibleBottom, content
// pixels) are hidden, so that a change of scale or visible range repaints only what is seen.
// While a row's clip is dragged the rows stack in reverse order, so that the dragged clip draws
// over the rows below its own.
Item {
    id: root

    required property TrackListViewModel trackList
    property real visibleTop: 0
    property real visibleBottom: height
    // Whether a row reports a clip held down.
    property bool clipDown: false

    // The row of a track position, or null.
    function row(index: int): Track {
        return rows.itemAt(index) as Track;
    }

    height: TimelineRules.contentHeight(trackList.numberOfTracks)

    Connections {
        target: Project

        function onAllClipsSelected() {
            root.trackList.selectClips(0, rows.count - 1, 0, -1, SelectionStyle.Mono);
        }
    }

    Repeater {
        id: rows

        objectName: "trackRows"
        model: root.trackList

        Track {
            y: index * TimelineRules.trackHeight
            z: root.clipDown ? rows.count - index : 0
            width: root.width
            height: TimelineRules.trackHeight
            visible: y + height > root.visibleTop && y < root.visibleBottom
            onAllClipsSelected: (index, fromSecond) => root.trackList.selectClips(index, index, fromSecond, -1, SelectionStyle.Mono)
            onSelected: trackId => root.trackList.selectTrack(trackId)
            onClipDown: down => root.clipDown = down
        }
    }
}
