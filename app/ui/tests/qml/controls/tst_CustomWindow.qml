import QtQuick
import QtTest
import "../../../qml/Controls"

Item {
    id: scene

    width: 100
    height: 100

    Component {
        id: windowComponent

        CustomWindow {
            width: 200
            height: 100
        }
    }
    TestCase {
        name: "CustomWindow"
        when: windowShown

        function test_ctrlWHides() {
            const window = createTemporaryObject(windowComponent, scene);
            verify(window.flags & Qt.Dialog);
            window.show();
            window.requestActivate();
            tryVerify(() => window.active);
            keySequence("Ctrl+W");
            tryVerify(() => !window.visible);
        }
    }
}
