import QtQuick
import QtQuick.Controls 2
import QtQuick.Layouts
import "Controls"
import "Fonts"
import Tarnu.ViewModels
import Tarnu.Views

// The preferences: the audio devices with the test sound and a read-out of the running device,
// the recording format and folder, and the plugin scan. The device lists are fetched each time
// the window is shown; everything else binds to the project.
CustomWindow {
    id: root

    // A latency in milliseconds with one decimal; a rate of 0 (no device yet) gives 0.
    function latencyText(samples: real, rate: real): string {
        return (rate === 0 ? 0 : samples / rate * 1000).toFixed(1) + " ms";
    }

    width: 480
    height: 500
    minimumWidth: 480
    maximumWidth: 480
    minimumHeight: 500
    maximumHeight: 500
    title: qsTr("Preferences")
    visible: false
    color: "#23212b"

    onVisibleChanged: {
        if (visible)
            preferences.fetchAudioDevices();
    }

    PreferencesViewModel {
        id: preferences

        audioEngine: AudioEngine
    }

    // A title longer than its 110 pixels ("Recordings Directory") takes a second line.
    component RowTitle: Text {
        Layout.preferredWidth: 110
        Layout.alignment: Qt.AlignVCenter
        color: "#e5e4eb"
        wrapMode: Text.WordWrap
        maximumLineCount: 2
        elide: Text.ElideRight
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(12)
    }
    component RowValue: Text {
        Layout.fillWidth: true
        Layout.fillHeight: true
        color: "#6f6c7b"
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(12)
    }
    component ButtonLabel: Text {
        anchors.fill: parent
        color: "#e5e4eb"
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(12)
    }
    // The rows of a group under its title: 22 from the top (the title sits on the frame line),
    // 16 from the other sides.
    component GroupRows: ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 22
        anchors.leftMargin: 16
        anchors.rightMargin: 16
        anchors.bottomMargin: 16
        spacing: 12
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 16

        GroupBox {
            objectName: "audioDevicesGroup"
            Layout.fillWidth: true
            Layout.preferredHeight: 22 + 28 * 6 + 12 * 5 + 16
            title: qsTr("Audio Devices")
            color: root.color

            GroupRows {
                RowLayout {
                    Layout.preferredHeight: 28
                    spacing: 10

                    DropDownMenu {
                        objectName: "outputDeviceMenu"
                        Layout.fillWidth: true
                        Layout.fillHeight: true
                        labelText: qsTr("Output Device")
                        labelWidth: 110
                        model: preferences.outputDevices
                        currentIndex: preferences.activeOutputDeviceIndex
                        enabled: !Project.isRecording
                        onActivated: index => preferences.selectOutputDeviceAtIndex(index)
                    }
                    MirelButton {
                        objectName: "testButton"
                        Layout.preferredWidth: 50
                        Layout.preferredHeight: 28
                        backgroundColor: "#329a53"
                        onMouseUp: preferences.playTestSound()

                        ButtonLabel {
                            text: qsTr("Test")
                        }
                    }
                }
                DropDownMenu {
                    objectName: "inputDeviceMenu"
                    Layout.fillWidth: true
                    Layout.preferredHeight: 28
                    labelText: qsTr("Input Device")
                    labelWidth: 110
                    model: preferences.inputDevices
                    currentIndex: preferences.activeInputDeviceIndex
                    enabled: !Project.isRecording
                    onActivated: index => preferences.selectInputDeviceAtIndex(index)
                }
                RowLayout {
                    Layout.preferredHeight: 28
                    spacing: 10

                    RowTitle {
                        text: qsTr("Output Channels")
                    }
                    RowValue {
                        objectName: "outputChannelsValue"
                        text: Project.masterOutputChannelCount + " (with latency " + root.latencyText(Project.outputLatencyInSamples, Project.samplesPerSecond) + ")"
                    }
                }
                RowLayout {
                    Layout.preferredHeight: 28
                    spacing: 10

                    RowTitle {
                        text: qsTr("Input Channels")
                    }
                    RowValue {
                        objectName: "inputChannelsValue"
                        text: Project.inputChannelCount + " (with latency " + root.latencyText(Project.inputLatencyInSamples, Project.samplesPerSecond) + ")"
                    }
                }
                RowLayout {
                    Layout.preferredHeight: 28
                    spacing: 10

                    RowTitle {
                        text: qsTr("Sample Rate")
                    }
                    RowValue {
                        objectName: "sampleRateValue"
                        text: Project.samplesPerSecond
                    }
                }
                RowLayout {
                    Layout.preferredHeight: 28
                    spacing: 10

                    RowTitle {
                        text: qsTr("Buffer Size")
                    }
                    RowValue {
                        objectName: "bufferSizeValue"
                        text: Project.bufferSize + " (" + root.latencyText(Project.bufferSize, Project.samplesPerSecond) + ")"
                    }
                }
            }
        }
        GroupBox {
            objectName: "recordingGroup"
            Layout.fillWidth: true
            Layout.preferredHeight: 22 + 28 * 2 + 4 + 10
            title: qsTr("Recording")
            color: root.color

            GroupRows {
                anchors.bottomMargin: 10
                spacing: 4

                RowLayout {
                    Layout.preferredHeight: 28
                    spacing: 10

                    RowTitle {
                        text: qsTr("Recording Format")
                    }
                    RowValue {
                        objectName: "recordingFormatValue"
                        text: "WAV, 44.1 kHz, 16 bits per sample"
                    }
                }
                RowLayout {
                    Layout.preferredHeight: 28
                    spacing: 10

                    RowTitle {
                        text: qsTr("Recordings Directory")
                    }
                    RowValue {
                        id: recordingDirectory

                        objectName: "recordingDirectoryValue"
                        text: Project.getRecordingDirectory()
                        elide: Text.ElideMiddle
                    }
                    MirelButton {
                        objectName: "openButton"
                        Layout.preferredWidth: 50
                        Layout.preferredHeight: 28
                        onMouseUp: Project.revealDir(recordingDirectory.text)

                        ButtonLabel {
                            text: qsTr("Open")
                        }
                    }
                }
            }
        }
        GroupBox {
            objectName: "pluginsGroup"
            Layout.fillWidth: true
            Layout.preferredHeight: 22 + 28 + 10
            title: qsTr("Plugins")
            color: root.color

            GroupRows {
                anchors.bottomMargin: 10

                RowLayout {
                    Layout.preferredHeight: 28
                    spacing: 10

                    RowTitle {
                        text: qsTr("Supported Formats")
                    }
                    RowValue {
                        objectName: "supportedFormatsValue"
                        text: preferences.getSupportedPlugins()
                    }
                    MirelButton {
                        objectName: "scanButton"
                        Layout.preferredWidth: 100
                        Layout.preferredHeight: 28
                        onMouseUp: {
                            if (Project.isPluginScanInProgress)
                                Project.cancelPluginScan();
                            else
                                Project.scanPlugins();
                        }

                        ButtonLabel {
                            objectName: "scanButtonLabel"
                            text: Project.isPluginScanInProgress ? qsTr("Cancel Scan") : qsTr("Scan Plugins")
                        }
                    }
                }
            }
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
        }
    }
}
