import QtQuick
import QtTest
import Tarnu.ViewModels
import "../../../qml/Links.js" as Links

// The About window's texts and what its buttons and links open, and the export window's
// options, its "Export" with the chosen values and its "Cancel".
TestCase {
    id: testCase

    property var about: null
    property var exporter: null

    function create(document: string): var {
        const component = Qt.createComponent(document);
        verify(component.status === Component.Ready, component.errorString());
        const window = component.createObject(null);
        verify(window !== null);
        return window;
    }
    function show(window: var) {
        window.show();
        window.requestActivate();
        tryVerify(() => window.active && window.contentItem.width > 0);
        waitForRendering(window.contentItem);
    }
    function child(window: var, name: string): var {
        const found = findChild(window.contentItem, name);
        verify(found !== null, "no " + name);
        return found;
    }
    // Opens the drop-down's list and clicks its entry at `index`.
    function choose(menu: var, index: int) {
        const combo = findChild(menu, "comboBox");
        mouseClick(combo);
        tryVerify(() => combo.popup.opened);
        const list = combo.popup.contentItem;
        tryVerify(() => list.itemAtIndex(index) !== null && list.itemAtIndex(index).height > 0);
        mouseClick(list.itemAtIndex(index));
        tryVerify(() => !combo.popup.visible);
    }

    name: "AboutExportWindows"
    when: windowShown

    SignalSpy {
        id: exports

        target: testCase.exporter
        signalName: "startExport"
    }

    function initTestCase() {
        Project.fakeAppVersion = "0.4.0";
        Project.fakeAppBuild = "8ea68d1";
        Project.fakeCopyright = "© the makers";
        testCase.about = create("../../../qml/AboutWindow.qml");
        testCase.exporter = create("../../../qml/ExportWindow.qml");
    }
    function cleanupTestCase() {
        testCase.about.destroy();
        testCase.exporter.destroy();
    }
    function init() {
        Project.fakeCalls = [];
    }

    function test_a_created_hidden_data() {
        return [
            { tag: "about", window: "about", title: "About Corvane", width: 360, height: 380, color: "#1f1d26" },
            { tag: "export", window: "exporter", title: "Export to File", width: 360, height: 230, color: "#23212b" }
        ];
    }
    function test_a_created_hidden(data) {
        const window = testCase[data.window];
        verify(!window.visible);
        compare(window.title, data.title);
        for (const side of ["width", "minimumWidth", "maximumWidth"])
            compare(window[side], data.width, side);
        for (const side of ["height", "minimumHeight", "maximumHeight"])
            compare(window[side], data.height, side);
        compare(String(window.color), data.color);
    }

    function test_aboutTexts() {
        show(testCase.about);
        compare(child(testCase.about, "nameText").text, "Corvane");
        compare(child(testCase.about, "versionText").text, "Version 0.4.0 (8ea68d1)");
        verify(child(testCase.about, "versionText").readOnly);
        compare(child(testCase.about, "copyrightText").text, "© the makers");
        compare(child(testCase.about, "creditText").text, "Made for people who publish the spoken word.");
        compare(child(testCase.about, "communityLink").text, "Community Forum");
        compare(child(testCase.about, "feedbackLink").text, "Report a Problem");
        const icon = child(testCase.about, "appIcon");
        compare(icon.status, Image.Ready);
        compare(icon.width, 128);
        compare(icon.sourceSize.width, 256);
        // Everything fits in the window.
        const copyright = child(testCase.about, "copyrightText");
        verify(copyright.mapToItem(testCase.about.contentItem, 0, 0).y + copyright.height <= 380 - 20);
    }

    function test_aboutActions_data() {
        return [
            { tag: "Acknowledgements", name: "acknowledgementsButton", call: "showOpenSourceLicenses", args: [] },
            { tag: "Check for Updates", name: "checkForUpdatesButton", call: "openUrlInBrowser", args: [Links.releasesPage] },
            { tag: "community", name: "communityLink", call: "openUrlInBrowser", args: [Links.communityPage] },
            { tag: "feedback", name: "feedbackLink", call: "openUrlInBrowser", args: [Links.feedbackPage] }
        ];
    }
    function test_aboutActions(data) {
        show(testCase.about);
        mouseClick(child(testCase.about, data.name));
        compare(Project.fakeCalls.map(call => call.name), [data.call]);
        compare(Project.fakeCallsOf(data.call), [data.args]);
    }

    function test_exportOptions() {
        show(testCase.exporter);
        const format = child(testCase.exporter, "formatMenu");
        const rate = child(testCase.exporter, "sampleRateMenu");
        const channels = child(testCase.exporter, "channelsMenu");
        compare(findChild(format, "comboBox").displayText, "MP3");
        compare(findChild(rate, "comboBox").displayText, "44100");
        compare(findChild(channels, "comboBox").displayText, "Mono");
        exports.clear();
        mouseClick(child(testCase.exporter, "exportButton"));
        compare(exports.count, 1);
        compare(exports.signalArguments[0][0], "MP3");
        compare(exports.signalArguments[0][1], 44100);
        compare(exports.signalArguments[0][2], 1);
        choose(format, 0);
        choose(rate, 1);
        choose(channels, 1);
        mouseClick(child(testCase.exporter, "exportButton"));
        compare(exports.count, 2);
        compare(exports.signalArguments[1][0], "WAV");
        compare(exports.signalArguments[1][1], 48000);
        compare(exports.signalArguments[1][2], 2);
        verify(testCase.exporter.visible, "the main window closes it, not the button");
    }

    function test_exportCancel() {
        show(testCase.exporter);
        exports.clear();
        mouseClick(child(testCase.exporter, "cancelButton"));
        tryVerify(() => !testCase.exporter.visible);
        compare(exports.count, 0);
        compare(Project.fakeCalls, []);
    }
}
