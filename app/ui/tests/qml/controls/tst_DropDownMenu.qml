import QtQuick
import QtTest
import "../../../qml/Controls"

Item {
    id: scene

    width: 320
    height: 200

    Rectangle {
        anchors.fill: parent
        color: "#23212b"
    }
    DropDownMenu {
        id: menu

        x: 10
        y: 10
        width: 300
        height: 30
        labelText: "Output"
        labelWidth: 80
        model: ["Speakers", "Headphones", "Line out"]
    }
    SignalSpy {
        id: activations

        target: menu
        signalName: "activated"
    }
    TestCase {
        name: "DropDownMenu"
        when: windowShown

        function test_choosingTheSecondEntry() {
            compare(menu.currentIndex, -1);
            compare(menu.modelValues, menu.model);
            menu.modelValues = [44100, 48000, 96000];
            const box = findChild(menu, "comboBox");
            mouseClick(box);
            tryVerify(() => box.popup.opened);
            const list = box.popup.contentItem;
            tryVerify(() => list.itemAtIndex(1) !== null);
            const entry = list.itemAtIndex(1);
            waitForRendering(entry);
            mouseClick(entry);
            compare(activations.count, 1);
            compare(activations.signalArguments[0][0], 1);
            compare(menu.currentValue(), 48000);
            tryVerify(() => !box.popup.visible);
        }
        function test_aDisabledBoxOpensNoList() {
            menu.enabled = false;
            const box = findChild(menu, "comboBox");
            mouseClick(box);
            wait(50);
            verify(!box.popup.visible);
            menu.enabled = true;
        }
    }
}
