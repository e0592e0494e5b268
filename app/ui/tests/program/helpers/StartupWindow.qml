import QtQuick
import Tarnu.ViewModels

// The root document of the start-up tests: a window that says when it has loaded and which
// file start-up handed over to the user interface.
Window {
    width: 640
    height: 400
    visible: true
    title: "Startup probe"
    color: "#23212b"

    Component.onCompleted: console.info("window loaded")

    Connections {
        function onReceivedFileOpenEvent(project_file_path) {
            console.info("received " + project_file_path);
        }

        target: Project
    }
}
