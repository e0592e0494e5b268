import QtQuick
import QtTest
import Tarnu.ViewModels
import Tarnu.Testing

// The effects window across a real scan: the Matrix and Mono fixture plugins in the test home's
// ~/.vst3, a filter typed before the scan, the list rebuilt when the scan has finished.
TestCase {
    id: testCase

    property var window: null

    function child(name: string): var {
        const found = findChild(testCase.window.contentItem, name);
        verify(found !== null, "no " + name + " in the window");
        return found;
    }

    name: "EffectsScan"
    when: windowShown

    SignalSpy {
        id: scanFinished

        target: Project
        signalName: "pluginScanFinished"
    }

    function initTestCase() {
        verify(Rig.installTestPlugin("CorvaneTestMatrix"));
        verify(Rig.installTestPlugin("CorvaneTestMono"));
        const component = Qt.createComponent("qrc:/EffectsWindow.qml");
        verify(component.status === Component.Ready, component.errorString());
        testCase.window = component.createObject(null);
        verify(testCase.window !== null);
    }
    function cleanupTestCase() {
        testCase.window.destroy();
    }

    function test_filterHoldsAcrossScan() {
        testCase.window.show();
        testCase.window.requestActivate();
        tryVerify(() => testCase.window.active);
        const field = child("searchField");
        const view = child("pluginListView");
        field.forceActiveFocus();
        for (const letter of "mat")
            keyClick(letter);
        compare(view.count, 0, "no built-in effect's name holds \"mat\"");
        Project.scanPlugins();
        scanFinished.wait(60000);
        tryCompare(view, "count", 1);
        const row = view.itemAtIndex(0);
        compare(findChild(row, "nameText").text, "CorvaneTestMatrix");
        compare(findChild(row, "formatText").text, "VST3");
        const label = findChild(row, "sectionLabel");
        verify(label.visible);
        compare(label.section, "Corvane Tests");
        compare(field.text, "mat");
    }
}
