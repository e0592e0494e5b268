import QtQuick
import QtTest
import Tarnu.ViewModels
import Tarnu.Testing

// The About and export windows over the real project: the program's version, build and
// copyright, the licences file opened through the desktop, and the export window's first
// values and its "Cancel".
TestCase {
    id: testCase

    function open(document: string): var {
        const component = Qt.createComponent(document);
        verify(component.status === Component.Ready, component.errorString());
        const window = component.createObject(null);
        verify(window !== null);
        verify(!window.visible, "hidden at creation");
        window.show();
        window.requestActivate();
        tryVerify(() => window.active && window.contentItem.width > 0);
        return window;
    }
    function child(window: var, name: string): var {
        const found = findChild(window.contentItem, name);
        verify(found !== null, "no " + name);
        return found;
    }

    name: "AboutExportWindowsReal"
    when: windowShown

    function test_about() {
        const window = open("qrc:/AboutWindow.qml");
        compare(child(window, "versionText").text, "Version 0.4.0 (8ea68d1)");
        compare(child(window, "copyrightText").text, Project.getCopyright());
        verify(child(window, "copyrightText").text !== "");
        const before = Rig.openedFileUrls().length;
        mouseClick(child(window, "acknowledgementsButton"));
        const opened = Rig.openedFileUrls();
        compare(opened.length, before + 1);
        verify(opened[opened.length - 1].endsWith("/Open Source Licenses.html"), opened[opened.length - 1]);
        window.close();
        verify(!window.visible);
        window.destroy();
    }

    function test_export() {
        const window = open("qrc:/ExportWindow.qml");
        compare(child(window, "formatMenu").currentValue(), "MP3");
        compare(child(window, "sampleRateMenu").currentValue(), 44100);
        compare(child(window, "channelsMenu").currentValue(), 1);
        mouseClick(child(window, "cancelButton"));
        tryVerify(() => !window.visible);
        window.destroy();
    }
}
