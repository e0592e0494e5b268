import QtQuick
import QtTest
import "../../../qml/Fonts"

TestCase {
    name: "Fonts"

    function test_loadersReachReady_data() {
        return [
            { tag: "roboto", loader: Fonts.roboto, family: "Roboto", bold: false },
            { tag: "robotoBold", loader: Fonts.robotoBold, family: "Roboto", bold: true },
            { tag: "robotoMono", loader: Fonts.robotoMono, family: "Roboto Mono", bold: false }
        ];
    }
    function test_loadersReachReady(data) {
        tryCompare(data.loader, "status", FontLoader.Ready);
        compare(data.loader.font.family, data.family);
        compare(data.loader.font.bold, data.bold);
    }
    function test_portableSize() {
        compare(Qt.platform.os, "linux");
        compare(Fonts.portableFontPointSize(12), 9);
    }
}
