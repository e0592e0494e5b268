import QtQuick
import Tarnu.ViewModels
import Tarnu.Views
import "TimelineRules.js" as TimelineRules

// The master lane under the rows: the master header at the left (360 × 150) and, right of it,
// the master output's waveform ("cache:///master") over the visible range, inset 24 from the
// top and 4 from the bottom. It repaints when the visible range or the scale changes and when
// the project announces new master audio.
Rectangle {
    id: root

    readonly property alias header: header
    readonly property alias waveform: waveform

    signal showPluginSelectionWindow(string slotName, string trackName, var handler)

    implicitHeight: TimelineRules.masterHeight
    color: "#18171c"

    MasterTrackHeader {
        id: header

        objectName: "masterHeader"
        width: TimelineRules.headerColumnWidth
        height: TimelineRules.masterHeight
        onShowPluginSelectionWindow: (slotName, trackName, handler) => root.showPluginSelectionWindow(slotName, trackName, handler)
    }
    Item {
        objectName: "lane"
        x: TimelineRules.headerColumnWidth
        width: Math.max(0, root.width - x)
        height: root.height
        clip: true

        WaveformView {
            id: waveform

            // Everything the waveform draws with: any change repaints it.
            readonly property var drawn: [waveform.width, waveform.height, waveform.sourceRegionStart, waveform.sourceRegionEnd,
                waveform.pixelsPerSecond]

            objectName: "masterWaveform"
            y: 24
            width: parent.width
            height: Math.max(0, parent.height - 24 - 4)
            audioEngine: AudioEngine
            sourceAudioId: "cache:///master"
            sourceRegionStart: Project.timelineVisableStart
            sourceRegionEnd: Project.timelineVisableEnd
            pixelsPerSecond: Project.pixelsPerSecond
            fullSourceRegionStart: Project.timelineVisableStart
            fullSourceRegionEnd: Project.timelineVisableEnd
            sourceFadeInDuration: 0
            sourceFadeOutDuration: 0
            waveformColor: "#54cd7a"
            onDrawnChanged: waveform.update()

            Connections {
                target: Project

                function onMasterCacheUpdated() {
                    waveform.update();
                }
            }
        }
    }
}
