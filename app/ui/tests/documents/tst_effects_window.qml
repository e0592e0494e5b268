import QtQuick
import QtTest
import Tarnu.Testing

// The effects window over the real catalog: the four built-in effects and three VST3 entries
// of a known-plugin list, "Zeta Verb" by "acme", "alpha" by "Acme" and "Compressor" by
// "Quenlow".
TestCase {
    id: testCase

    property var window: null

    function child(name: string): var {
        const found = findChild(testCase.window.contentItem, name);
        verify(found !== null, "no " + name + " in the window");
        return found;
    }
    function list(): var {
        return child("pluginListView");
    }
    function field(): var {
        return child("searchField");
    }
    // The rows' names, in order (every row is made: the list is taller than its rows here or
    // made to be so by forceLayout).
    function rowNames(): var {
        const view = list();
        view.forceLayout();
        const names = [];
        for (let i = 0; i < view.count; ++i) {
            view.positionViewAtIndex(i, ListView.Contain);
            names.push(findChild(view.itemAtIndex(i), "nameText").text);
        }
        view.positionViewAtBeginning();
        return names;
    }
    function rowNamed(name: string): var {
        const view = list();
        for (let i = 0; i < view.count; ++i) {
            view.positionViewAtIndex(i, ListView.Contain);
            const row = view.itemAtIndex(i);
            if (row !== null && findChild(row, "nameText").text === name)
                return row;
        }
        return null;
    }
    function type(text: string) {
        for (const letter of text)
            keyClick(letter);
    }
    function activate() {
        testCase.window.show();
        testCase.window.requestActivate();
        tryVerify(() => testCase.window.active && list().height > 0);
    }

    name: "EffectsWindow"
    when: windowShown

    SignalSpy {
        id: selections

        target: testCase.window
        signalName: "effectSelected"
    }

    function initTestCase() {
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
        const component = Qt.createComponent("qrc:/EffectsWindow.qml");
        verify(component.status === Component.Ready, component.errorString());
        testCase.window = component.createObject(null);
        verify(testCase.window !== null);
    }
    function cleanupTestCase() {
        testCase.window.destroy();
    }
    function cleanup() {
        field().clear();
        testCase.window.hide();
    }

    function test_a_window() {
        compare(testCase.window.width, 360);
        compare(testCase.window.height, 480);
        compare(testCase.window.minimumWidth, 360);
        compare(testCase.window.maximumWidth, 720);
        compare(testCase.window.minimumHeight, 280);
        verify(!testCase.window.visible, "hidden at creation");
        compare(child("searchBox").height, 48);
        compare(field().placeholderText, "Filter Plugins by Name");
    }

    function test_b_sections() {
        activate();
        compare(rowNames(), ["alpha", "Zeta Verb", "Compressor", "Compressor", "Gain", "Limiter", "Noise Gate"]);
        // The labels: one over each row that starts a section, exact names compared.
        const view = list();
        const labels = [];
        for (let i = 0; i < view.count; ++i) {
            view.positionViewAtIndex(i, ListView.Contain);
            const label = findChild(view.itemAtIndex(i), "sectionLabel");
            if (label.visible)
                labels.push(label.section);
        }
        compare(labels, ["Acme", "acme", "Quenlow"]);
        // Scrolled, the label of the section at the top stays there.
        view.positionViewAtIndex(1, ListView.Beginning);
        const current = child("currentSectionLabel");
        tryVerify(() => current.visible && current.section === "acme");
        view.positionViewAtIndex(4, ListView.Beginning);
        tryVerify(() => current.section === "Quenlow");
        view.positionViewAtBeginning();
        tryVerify(() => !current.visible);
    }

    function test_c_rows() {
        activate();
        const builtIn = list().itemAtIndex(2);
        compare(findChild(builtIn, "nameText").text, "Compressor");
        compare(findChild(builtIn, "formatText").text, "Built-in");
        verify(Qt.colorEqual(findChild(builtIn, "formatText").color, "#54CD7A"));
        compare(findChild(builtIn, "manufacturerText").text, "Quenlow");
        compare(findChild(builtIn, "categoryText").text, "Category: Built-in Effect");
        compare(findChild(builtIn, "versionText").text, "0.4.0");
        const vst3 = list().itemAtIndex(3);
        compare(findChild(vst3, "nameText").text, "Compressor");
        compare(findChild(vst3, "formatText").text, "VST3");
        verify(Qt.colorEqual(findChild(vst3, "formatText").color, "#4FACC5"));
        compare(findChild(vst3, "categoryText").text, "Category: Fx");
        compare(findChild(builtIn, "rowBody").height, 83);
        compare(vst3.height, 83, "a row that continues a section has no label");
    }

    function test_d_filterByTyping() {
        activate();
        field().forceActiveFocus();
        type("NOISE");
        compare(field().text, "NOISE");
        compare(rowNames(), ["Noise Gate"]);
        keyClick(Qt.Key_A, Qt.ControlModifier);
        keyClick(Qt.Key_Backspace);
        compare(field().text, "");
        compare(list().count, 7);
    }

    function test_e_clickSelects() {
        activate();
        selections.clear();
        const row = rowNamed("Gain");
        verify(row !== null);
        mouseClick(findChild(row, "rowBody"));
        compare(selections.count, 1);
        compare(selections.signalArguments[0][0], "CorvaneFX:Gain");
    }

    function test_f_focus() {
        activate();
        field().forceActiveFocus();
        type("gain");
        keyClick(Qt.Key_Escape);
        verify(!field().activeFocus, "Escape drops the focus");
        compare(field().selectedText, "");
        field().forceActiveFocus();
        compare(field().selectedText, "gain", "focusing selects the text");
        keyClick(Qt.Key_Return);
        verify(!field().activeFocus, "finishing the edit drops the focus");
        field().forceActiveFocus();
        verify(field().activeFocus);
        testCase.window.hide();
        tryVerify(() => !field().focus, 1000, "hiding the window drops the focus");
        verify(!field().activeFocus);
    }

    function test_g_noMatch() {
        activate();
        field().forceActiveFocus();
        type("xyz");
        compare(list().count, 0);
        verify(list().visible);
        verify(!child("emptyHint").visible, "no hint while the catalog has plugins");
        verify(!child("emptyHintText").visible);
    }
}
