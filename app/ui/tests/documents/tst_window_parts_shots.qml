import QtQuick
import QtQuick.Window
import QtTest
import Tarnu.ViewModels
import Tarnu.Testing
import "../../qml/Header"
import "../../qml/Footer"

// Screenshots of the main window's parts over the real project: the header and the footer
// (the playhead at 3725.5 s, an export at half way and a prompt), the About window and the
// export window. Nothing is asserted about the pixels.
TestCase {
    id: testCase

    function show(window: var) {
        window.show();
        window.requestActivate();
        tryVerify(() => window.active && window.contentItem.width > 0);
        // Two frames: the fonts and the layouts settle before the grab.
        waitForRendering(window.contentItem);
    }
    function create(component: var): var {
        const window = component.createObject(null);
        verify(window !== null);
        show(window);
        return window;
    }
    function open(document: string): var {
        const component = Qt.createComponent(document);
        verify(component.status === Component.Ready, component.errorString());
        return create(component);
    }

    name: "WindowParts"
    when: windowShown

    Component {
        id: bars

        Window {
            width: 1280
            height: 120
            color: "#18171c"

            HeaderArea {
                width: parent.width
                height: 64
            }
            FooterArea {
                objectName: "footer"
                y: parent.height - height
                width: parent.width
                height: 28
            }
        }
    }

    function test_bars() {
        Project.playheadPositionInSeconds = 3725.5;
        tryCompare(Project, "playheadPositionInSeconds", 3725.5);
        Project.exportProgress = 0.5;
        const window = create(bars);
        Project.promptMessageOccurred(PromptMessageType.Warn, "Project exported to '/home/user/Music/Episode 12.mp3'.");
        waitForRendering(window.contentItem);
        Rig.saveShot(window.contentItem, "header-footer");
        Project.exportProgress = -1;
        window.destroy();
    }

    function test_about() {
        const window = open("qrc:/AboutWindow.qml");
        Rig.saveShot(window.contentItem, "about");
        window.destroy();
    }

    function test_export() {
        const window = open("qrc:/ExportWindow.qml");
        Rig.saveShot(window.contentItem, "export");
        window.destroy();
    }
}
