pragma ComponentBehavior: Bound

import QtQuick
import Tarnu.ViewModels
import "TimelineRules.js" as TimelineRules

// The column of track headers, one TrackHeader per track of the list, each 150 high. The
// headers' signals become the list's calls; a header's request to pick an effect leaves
// through showPluginSelectionWindow.
Item {
    id: root

    required property TrackListViewModel trackList
    // Headers outside visibleTop..visibleBottom (pixels of the column) are hidden.
    property real visibleTop: 0
    property real visibleBottom: height
    // The most tracks a project holds; asked once, it never changes.
    property int trackCountMax: 0
    readonly property bool isFull: trackList.numberOfTracks >= trackCountMax

    signal showPluginSelectionWindow(string slotName, string trackName, var handler)

    // The header of a track position, or null.
    function header(index: int): TrackHeader {
        return headers.itemAt(index) as TrackHeader;
    }

    height: TimelineRules.contentHeight(trackList.numberOfTracks)
    Component.onCompleted: trackCountMax = trackList.getTrackCountMax()

    Repeater {
        id: headers

        objectName: "trackHeaders"
        model: root.trackList

        TrackHeader {
            id: header

            y: index * TimelineRules.trackHeight
            width: root.width
            height: TimelineRules.trackHeight
            visible: y + height > root.visibleTop && y < root.visibleBottom
            isLastItem: index === root.trackList.numberOfTracks - 1
            isTrackListFull: root.isFull
            onSelected: trackId => root.trackList.selectTrack(trackId)
            onArmedForRecording: trackId => root.trackList.armTrackForRecording(trackId)
            onDeleted: index => root.trackList.deleteTrack(index)
            onToggleMute: trackId => root.trackList.toggleMuteForTrack(trackId)
            onToggleSolo: trackId => root.trackList.toggleSoloForTrack(trackId)
            onAllClipsSelected: (index, fromSecond) => root.trackList.selectClips(index, index, fromSecond, -1, SelectionStyle.Mono)
            onNameChanged: (trackId, name) => root.trackList.changeTrackName(trackId, name)
            onSwapped: toIndex => root.trackList.swapTracks(header.index, toIndex)
            onInserted: index => root.trackList.addTrack(index)
            onShowPluginSelectionWindow: (slotName, trackName, handler) => root.showPluginSelectionWindow(slotName, trackName, handler)
        }
    }
}
