pragma ComponentBehavior: Bound

import QtQuick
import QtTest
import Tarnu.ViewModels
import Tarnu.Views
import Tarnu.Testing
import "../../qml/Tracks"

// The header column as the track area shows it, for looking at: a selected, armed track with a
// loaded, a bypassed, a missing and an empty slot, SOLO and MUTE on and its meters showing
// levels; a plain track; the master header.
Rectangle {
    id: scene

    width: 360
    height: 3 * 150
    color: "#18171c"

    TrackListViewModel {
        id: trackList

        project: Project
    }
    Component {
        id: clipList

        ClipListViewModel {
            project: Project
        }
    }
    Column {
        Repeater {
            id: headers

            model: trackList

            TrackHeader {
                width: 360
                height: 150
                isLastItem: index === trackList.numberOfTracks - 1
            }
        }
        MasterTrackHeader {
            width: 360
            height: 150
        }
    }
    TestCase {
        name: "TrackHeaderShots"
        when: windowShown

        function test_headerColumn() {
            Rig.resetProject();
            trackList.addTrack(1);
            const voice = (headers.itemAt(0) as TrackHeader).track;
            const guest = (headers.itemAt(1) as TrackHeader).track;
            trackList.changeTrackName(voice.trackId, "Voice");
            trackList.changeTrackName(guest.trackId, "Guest");
            // A slot whose effect has no instance: loaded, then every instance dropped.
            Project.loadPlugin("CorvaneFX:Limiter", 0, 2);
            Project.unloadAllPlugins();
            Project.loadPlugin("CorvaneFX:Gain", 0, 0);
            Project.loadPlugin("CorvaneFX:Compressor", 0, 1);
            Project.bypassPlugin(0, 1, true);
            Project.loadPlugin("CorvaneFX:NoiseGate", -1, 0);
            // A new effect's editor opens at once: closed again, as they are not pictured here.
            Project.hidePluginEditor(0, 0);
            Project.hidePluginEditor(0, 1);
            Project.hidePluginEditor(-1, 0);
            // Both tracks play a tone and the device's input is loud; the meters keep the last
            // rendered levels after the stop, and SOLO and MUTE go on without a render. Stopped,
            // the armed track's IN meter shows the input.
            Project.importAudioFile(ViewContext.urlFromLocalFile(Rig.makeTone("voice.wav", 2, 0.3)), 0, 0);
            tryCompare(clipList.createObject(scene, { trackId: voice.trackId }), "numberOfClips", 1, 10000);
            Project.importAudioFile(ViewContext.urlFromLocalFile(Rig.makeTone("guest.wav", 3, 0.2)), 1, 0);
            tryCompare(clipList.createObject(scene, { trackId: guest.trackId }), "numberOfClips", 1, 10000);
            // The engine takes the new clips with its next block.
            Rig.ticks(1);
            Rig.render(0.05, 0);
            Rig.ticks(1);
            Project.startPlayback();
            Rig.render(0.5, 0.7);
            Rig.ticks(1);
            Project.stopPlayback();
            Rig.ticks(1);
            trackList.toggleSoloForTrack(voice.trackId);
            trackList.toggleMuteForTrack(voice.trackId);
            Rig.ticks(2);
            Rig.saveShot(scene, "header-column");
        }
    }
}
