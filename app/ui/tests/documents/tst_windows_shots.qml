import QtQuick
import QtTest
import Tarnu.ViewModels
import Tarnu.Testing

// Screenshots of the preferences window with the two named devices, and of the effects window
// with the built-in effects, three entries of a known-plugin list and two scanned fixture
// plugins, unfiltered (its top and its end) and filtered by "NOISE". Nothing is asserted about the pixels.
TestCase {
    id: testCase

    function open(document: string): var {
        const component = Qt.createComponent(document);
        verify(component.status === Component.Ready, component.errorString());
        const window = component.createObject(null);
        verify(window !== null);
        window.show();
        window.requestActivate();
        tryVerify(() => window.active && window.contentItem.width > 0);
        // Two frames: the fonts and the layouts settle before the grab.
        waitForRendering(window.contentItem);
        return window;
    }

    name: "WindowShots"
    when: windowShown

    SignalSpy {
        id: scanFinished

        target: Project
        signalName: "pluginScanFinished"
    }

    function test_preferences() {
        Rig.setFakeDevices(["Built-in Audio Analog Stereo", "USB Microphone"], "Built-in Audio Analog Stereo", "Built-in Audio Analog Stereo");
        Rig.prepareForDevice(44100, 256, 1, 2, 256, 512);
        tryCompare(Project, "masterOutputChannelCount", 2);
        const window = open("qrc:/PreferencesWindow.qml");
        tryVerify(() => findChild(window.contentItem, "outputDeviceMenu").model.length === 2);
        waitForRendering(window.contentItem);
        Rig.saveShot(window.contentItem, "preferences");
        window.destroy();
    }

    function test_effects() {
        verify(Rig.installTestPlugin("CorvaneTestMatrix"));
        verify(Rig.installTestPlugin("CorvaneTestMono"));
        Project.scanPlugins();
        scanFinished.wait(60000);
        Rig.addKnownPlugins([
            {
                name: "Zeta Verb",
                manufacturer: "acme"
            },
            {
                name: "alpha",
                manufacturer: "Acme"
            },
            {
                name: "Compressor",
                manufacturer: "Quenlow"
            }
        ]);
        const window = open("qrc:/EffectsWindow.qml");
        Rig.saveShot(window.contentItem, "effects");
        // The built-in effects, at the end of the list.
        const list = findChild(window.contentItem, "pluginListView");
        list.positionViewAtEnd();
        waitForRendering(window.contentItem);
        Rig.saveShot(window.contentItem, "effects-end");
        list.positionViewAtBeginning();
        const field = findChild(window.contentItem, "searchField");
        field.forceActiveFocus();
        for (const letter of "NOISE")
            keyClick(letter);
        // The scroll bar fades out once the one row fits.
        const bar = findChild(window.contentItem, "verticalBar");
        tryVerify(() => bar.contentItem.opacity === 0);
        waitForRendering(window.contentItem);
        Rig.saveShot(window.contentItem, "effects-noise");
        window.destroy();
    }
}
