import QtQuick
import Tarnu.ViewModels

// The root document of the start-up test of an export still running at shut-down: it loads the
// project handed over and says when its clips are in the engine; when the event loop is about
// to end, it puts a compressor on the first track and exports the project as MP3 beside the
// project file, so that the export is always under way as the shut-down begins.
Window {
    id: root

    property string projectFile: ""
    property bool ready: false

    width: 640
    height: 400
    visible: true
    title: "Export probe"

    Connections {
        function onReceivedFileOpenEvent(project_file_path) {
            root.projectFile = String(project_file_path);
            Project.loadProjectFrom(project_file_path);
        }

        target: Project
    }

    Connections {
        function onAboutToQuit() {
            Project.loadPlugin("CorvaneFX:Compressor", 0, 0);
            Project.exportAudioFile(root.projectFile.replace(/\.corvane$/, ".mp3"), "MP3", 44100, 2);
            console.info("export requested");
        }

        target: Qt.application
    }

    Timer {
        interval: 50
        repeat: true
        running: !root.ready
        onTriggered: {
            if (root.projectFile === "" || Project.endOfProjectInSeconds < 59)
                return;
            root.ready = true;
            console.info("ready to export");
        }
    }
}
