import QtQuick
import QtTest
import Tarnu.ViewModels 1.0
import Tarnu.Views 1.0
import Tarnu.Testing 1.0

// The runner's rig: the test plays the device, so the playhead follows what it renders; a
// recording starts at once; the made files import as clips; the program's documents load from
// the compiled resources; the program's registration gives the enumerations and view models.
Item {
    width: 200
    height: 100

    Rectangle {
        id: patch

        width: 20
        height: 20
        color: "#5063e7"
    }

    ChapterListViewModel {
        id: chapterList

        project: Project
    }

    TestCase {
        name: "Rig"
        when: windowShown

        function init() {
            Rig.resetProject();
        }

        function test_renderedSecondMovesThePlayhead() {
            Project.startPlayback();
            Rig.render(1.0, 0);
            Rig.ticks(1);
            verify(Project.isPlaying);
            fuzzyCompare(Project.playheadPositionInSeconds, 1.0, 0.01);
            Project.stopPlayback();
            Rig.ticks(1);
            verify(!Project.isPlaying);
        }

        function test_recordingStartsAtOnce() {
            Project.startRecording();
            verify(Project.isRecording);
            Rig.render(0.1, 0.5);
            Rig.ticks(1);
            verify(Project.inputLevelLeftPeak > 0, "input level " + Project.inputLevelLeftPeak);
            Project.stopRecording();
            tryVerify(() => !Project.isRecording);
        }

        function test_madeFilesImportAsClips() {
            const tone = Rig.makeTone("tone.wav", 0.5, 0.5);
            const speech = Rig.makeSpeech("speech.wav", "Hello");
            verify(tone !== "" && speech !== "");
            compare(ViewContext.getFileNameWithExtension(tone), "tone.wav");
            Project.importAudioFile(ViewContext.urlFromLocalFile(tone), 0, 0);
            tryVerify(() => Project.endOfProjectInSeconds >= 0.5 + 5 - 1e-6, 10000);
            Project.importAudioFile(ViewContext.urlFromLocalFile(speech), 0, 1);
            tryVerify(() => Project.canUndo, 10000);
        }

        function test_documentsComeFromTheResources() {
            const component = Qt.createComponent("../../qml/Controls/Separator.qml");
            compare(String(component.url).substring(0, 5), "qrc:/");
        }

        function test_registration() {
            verify(SelectionStyle.Toggle === 3);
            verify(ProjectFileIOState.FileCorrupted === 1001);
            compare(PromptMessageType.TransientInfo, 1);
            let refusal = "";
            try {
                Qt.createQmlObject("import Tarnu.ViewModels 1.0\nSelectionStyle {}", patch);
            } catch (error) {
                refusal = error.qmlErrors.map(e => e.message).join("\n");
            }
            verify(refusal.indexOf("Not creatable as it is an enum type.") >= 0, refusal);
            verify(chapterList.project === Project);
        }

        function test_shotsNeedAFolder() {
            verify(!Rig.saveShot(patch, "nothing"));
        }
    }
}
