import QtQuick
import QtTest
import "../../../qml/Controls"

Item {
    id: scene

    width: 300
    height: 120

    Rectangle {
        anchors.fill: parent
        color: "#23212b"
    }
    MirelButton {
        id: key

        x: 20
        y: 20
    }
    LightButton {
        id: light

        x: 100
        y: 20
        width: 60
        height: 24
        highlightColor: "#54cd7a"
    }
    BorderedToolTip {
        id: tip

        text: "Play"
    }
    SignalSpy {
        id: downs

        target: key
        signalName: "mouseDown"
    }
    SignalSpy {
        id: ups

        target: key
        signalName: "mouseUp"
    }
    TestCase {
        name: "Buttons"
        when: windowShown

        function init() {
            key.disabled = false;
            key.hoverEnabled = true;
            downs.clear();
            ups.clear();
            mouseMove(scene, 290, 110);
        }

        function test_pressAndClick() {
            mousePress(key);
            compare(downs.count, 1);
            compare(ups.count, 0);
            mouseRelease(key);
            compare(ups.count, 1);
        }
        function test_releaseOutsideIsNoClick() {
            mousePress(key, 5, 5);
            compare(downs.count, 1);
            mouseMove(key, 200, 80, -1, Qt.LeftButton);
            mouseRelease(key, 200, 80);
            compare(ups.count, 0);
        }
        function test_nothingWhileDisabled() {
            key.disabled = true;
            mouseClick(key);
            compare(downs.count, 0);
            compare(ups.count, 0);
        }
        function test_stateColours() {
            const face = findChild(key, "face");
            const base = Qt.darker("#33303f", 1.0);
            fuzzyCompare(face.color.hslLightness, base.hslLightness, 0.005);
            mouseMove(key, 5, 5);
            fuzzyCompare(face.color.hslLightness, base.hslLightness + 0.03, 0.005);
            mousePress(key, 5, 5);
            fuzzyCompare(face.color.hslLightness, base.hslLightness + 0.06, 0.005);
            fuzzyCompare(face.color.hslHue, base.hslHue, 0.01);
            mouseRelease(key, 5, 5);
            key.hoverEnabled = false;
            mouseMove(key, 6, 6);
            fuzzyCompare(face.color.hslLightness, base.hslLightness, 0.005);
        }
        function test_lightButton() {
            compare(light.text, "Button");
            const label = light.contentItem as Text;
            light.enabled = false;
            compare(label.opacity, 0.3);
            light.enabled = true;
            compare(label.opacity, 1);
            light.highlighted = true;
            verify(Qt.colorEqual(label.color, Qt.rgba(0x54 / 255, 0xcd / 255, 0x7a / 255, 0.8)), String(label.color));
            fuzzyCompare((light.background as Rectangle).border.color.a, 0.32, 0.01);
            fuzzyCompare((light.background as Rectangle).color.a, 0.16, 0.01);
            light.highlighted = false;
            fuzzyCompare((light.background as Rectangle).color.a, 0, 0.01);
            fuzzyCompare(label.color.a, 0.8, 0.01);
        }
        function test_toolTipText() {
            tip.shortcutKey = "Space";
            compare((tip.contentItem as Text).text, "Play  [Space]");
            tip.shortcutKey = "";
            compare((tip.contentItem as Text).text, "Play");
            compare(tip.delay, 800);
        }
    }
}
