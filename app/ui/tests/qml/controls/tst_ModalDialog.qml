import QtQuick
import QtTest
import "../../../qml/Controls"

Item {
    id: scene

    width: 100
    height: 100

    Component {
        id: dialogComponent

        ModalDialog {
            title: "Unsaved Changes"
            message: "Save the changes to this project before closing it?"
            confirmText: "Save"
        }
    }
    TestCase {
        name: "ModalDialog"
        when: windowShown

        function make(properties) {
            const dialog = createTemporaryObject(dialogComponent, scene, properties);
            verify(dialog !== null);
            return dialog;
        }
        function shownButtons(dialog) {
            const shown = [];
            for (const name of ["confirmButton", "abortButton", "cancelButton"]) {
                if (findChild(dialog.contentItem, name).visible)
                    shown.push(name);
            }
            return shown;
        }

        function test_windowKind() {
            const dialog = make({});
            compare(dialog.width, 420);
            compare(dialog.height, 200);
            compare(dialog.minimumWidth, 420);
            compare(dialog.maximumWidth, 420);
            compare(dialog.minimumHeight, 200);
            compare(dialog.maximumHeight, 200);
            verify(dialog.flags & Qt.FramelessWindowHint);
            verify(dialog.flags & Qt.Dialog);
            compare(dialog.modality, Qt.ApplicationModal);
        }
        function test_messageIsReadWhole_data() {
            const path = "file:///home/someone/Music/Interviews/2026/season-three/episode-forty-two-with-a-long-name.corvane";
            return [
                { tag: "short", message: "Save the changes to this project before closing it?", full: true },
                { tag: "a long path and the reason",
                  message: "Failed to open project at \"" + path + "\".\nThis project may be corrupted.", full: false },
                { tag: "one unbroken word", message: path.repeat(2), full: false }
            ];
        }
        function test_messageIsReadWhole(data) {
            const dialog = make({ message: data.message });
            dialog.show();
            tryVerify(() => dialog.visible);
            const text = findChild(dialog.contentItem, "messageText");
            waitForRendering(text);
            verify(!text.truncated, "the message is cut off");
            verify(text.contentWidth <= text.width + 0.5, "the message runs out to the right");
            compare(text.fontInfo.pointSize === text.font.pointSize, data.full);
            compare(dialog.height, 200);
        }
        function test_onlyConfirmShowsOneButton() {
            compare(shownButtons(make({})), ["confirmButton"]);
        }
        function test_threeTextsShowThreeButtons() {
            compare(shownButtons(make({ cancelText: "Cancel", abortText: "Continue without Saving" })),
                    ["confirmButton", "abortButton", "cancelButton"]);
        }
        function test_buttonsHideFirstThenSignal_data() {
            return [
                { tag: "confirm", button: "confirmButton", signal: "confirmed" },
                { tag: "abort", button: "abortButton", signal: "aborted" },
                { tag: "cancel", button: "cancelButton", signal: "cancelled" }
            ];
        }
        function test_buttonsHideFirstThenSignal(data) {
            const dialog = make({ cancelText: "Cancel", abortText: "Discard" });
            const seen = [];
            for (const name of ["confirmed", "aborted", "cancelled"])
                dialog[name].connect(() => seen.push({ signal: name, visible: dialog.visible }));
            dialog.show();
            tryVerify(() => dialog.visible);
            const button = findChild(dialog.contentItem, data.button);
            waitForRendering(button);
            mouseClick(button);
            compare(seen.length, 1);
            compare(seen[0].signal, data.signal);
            compare(seen[0].visible, false, "the dialog is hidden before its signal");
            verify(!dialog.visible);
        }
        function test_buttonsFitTheirTexts() {
            const dialog = make({ cancelText: "Cancel" });
            const confirm = findChild(dialog.contentItem, "confirmButton");
            compare(confirm.height, 28);
            verify(confirm.width > 28 && confirm.width < 120, String(confirm.width));
        }
    }
}
