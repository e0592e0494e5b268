import QtQuick
import "../Controls"
import "../Icons"
import Tarnu.ViewModels
import Tarnu.Views

// The bar above the tracks: the transport buttons, the time display in the middle and the
// master meter with its gain fader. The transport toggles are functions of the header; the
// menu and the shortcuts call the same ones.
Rectangle {
    id: root

    // The transport's four states (playing or not, recording or not), read once before acting.
    // Playback: starts when stopped, stops when playing (and a recording with it); a recording
    // without playback is left alone.
    function togglePlayback() {
        const playing = Project.isPlaying;
        const recording = Project.isRecording;
        if (playing) {
            Project.stopPlayback();
            if (recording)
                Project.stopRecording();
        } else if (!recording) {
            Project.startPlayback();
        }
    }
    // Recording: starts (and playback with it when stopped), or stops; a recording without
    // playback is stopped and logged as the unexpected state it is.
    function toggleRecording() {
        const playing = Project.isPlaying;
        const recording = Project.isRecording;
        if (recording) {
            Project.stopRecording();
            if (!playing)
                console.error("An unexcpeted case is that player is off and recorder is on.");
        } else {
            Project.startRecording();
            if (!playing)
                Project.startPlayback();
        }
    }

    // The 1-pixel separators between the groups, as high as the time display.
    component Groove: Item {
        width: 1
        height: 56
        anchors.verticalCenter: parent.verticalCenter

        Separator {
            attachedPosition: Separator.LEFT
        }
    }

    implicitHeight: 64
    color: "#23212b"

    TimeLabel {
        id: timeLabel

        objectName: "timeLabel"
        anchors.centerIn: parent
    }
    Row {
        objectName: "transport"
        anchors.right: timeLabel.left
        anchors.rightMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        TexturedSeparator {
            height: 56
            anchors.verticalCenter: parent.verticalCenter
        }
        MirelButton {
            id: playButton

            objectName: "playButton"
            anchors.verticalCenter: parent.verticalCenter
            active: Project.isPlaying
            backgroundColor: active ? "#329a53" : "#33303f"
            toolTipText: active ? "Pause" : "Play"
            toolTipShortcutKey: "Space"
            onMouseDown: root.togglePlayback()

            PlayIcon {
                objectName: "playIcon"
                visible: !playButton.active
                anchors.centerIn: parent
                width: 9
                height: 11
                opacity: playButton.disabled ? 0.32 : 0.8
            }
            PauseIcon {
                objectName: "pauseIcon"
                visible: playButton.active
                anchors.centerIn: parent
                width: 8
                height: 11
                opacity: playButton.disabled ? 0.32 : 0.8
            }
        }
        MirelButton {
            id: recordButton

            objectName: "recordButton"
            anchors.verticalCenter: parent.verticalCenter
            active: Project.isRecording
            backgroundColor: active ? "#ff6e6e" : "#33303f"
            toolTipText: active ? "Stop Recording" : "Record"
            toolTipShortcutKey: ViewContext.platformSpecificKeyName("Ctrl") + "+R"
            onMouseDown: root.toggleRecording()

            CircleIcon {
                objectName: "recordIcon"
                anchors.centerIn: parent
                width: 11
                height: 11
                fillColor: recordButton.active ? "white" : "#ff6e6e"
                opacity: recordButton.disabled ? 0.32 : recordButton.active ? 0.8 : 1
            }
        }
        Groove {}
    }
    Row {
        objectName: "master"
        anchors.left: timeLabel.right
        anchors.leftMargin: 12
        anchors.verticalCenter: parent.verticalCenter
        spacing: 12

        Groove {}
        HorizontalLevelMeter {
            objectName: "masterMeter"
            width: 170
            height: 50
            anchors.verticalCenter: parent.verticalCenter
            gain: Project.masterGain
            channelCount: Project.masterOutputChannelCount
            leftAvg: Project.masterOutputLevelLeftAvg
            leftPeak: Project.masterOutputLevelLeftPeak
            rightAvg: Project.masterOutputLevelRightAvg
            rightPeak: Project.masterOutputLevelRightPeak
            onGainUpdated: function (new_gain) {
                Project.setMasterGain(new_gain);
            }
        }
        Groove {}
    }
    Separator {
        attachedPosition: Separator.BOTTOM
    }
}
