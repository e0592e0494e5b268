import QtQuick
import QtTest
import Tarnu.ViewModels
import Tarnu.Testing

// The preferences window's scan button over the real scanner, with a fixture plugin that takes
// 10 s to load in the test home's ~/.vst3: the scan is still running when it is cancelled.
TestCase {
    id: testCase

    property var window: null

    function child(name: string): var {
        const found = findChild(testCase.window.contentItem, name);
        verify(found !== null, "no " + name + " in the window");
        return found;
    }

    name: "PreferencesScan"
    when: windowShown

    function initTestCase() {
        verify(Rig.installTestPlugin("CorvaneTestSleeper"));
        const component = Qt.createComponent("qrc:/PreferencesWindow.qml");
        verify(component.status === Component.Ready, component.errorString());
        testCase.window = component.createObject(null);
        verify(testCase.window !== null);
    }
    function cleanupTestCase() {
        testCase.window.destroy();
    }

    function test_scanThenCancel() {
        testCase.window.show();
        const button = child("scanButton");
        const label = child("scanButtonLabel");
        tryVerify(() => button.width === 100);
        compare(label.text, "Scan Plugins");
        mouseClick(button);
        compare(label.text, "Cancel Scan");
        tryVerify(() => Rig.scannerProcessCount() === 1, 5000, "the scanner runs");
        // Well inside the 10 s the fixture takes to load: only a cancelled scan ends by then.
        mouseClick(button);
        tryCompare(label, "text", "Scan Plugins", 5000);
        tryVerify(() => Rig.scannerProcessCount() === 0, 5000, "no scanner is left");
        verify(!Project.isPluginScanInProgress);
    }
}
