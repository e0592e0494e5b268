import QtQuick
import QtTest
import Tarnu.ViewModels
import "../../../qml/Footer"

// The footer's prompt line for each kind of prompt, the transient prompt's 5 s, and the export
// indicator.
Item {
    id: scene

    width: 800
    height: 28

    FooterArea {
        id: footer

        width: parent.width
        height: 28
    }

    TestCase {
        name: "FooterArea"
        when: windowShown

        function child(name: string): var {
            const found = findChild(footer, name);
            verify(found !== null, "no " + name);
            return found;
        }

        function cleanup() {
            Project.exportProgress = -1;
        }

        // Every kind shows in the one colour; only a transient prompt starts the timer, and any
        // other stops one that runs, so the line stays until the next prompt.
        function test_kinds_data() {
            return [
                { tag: "Info", type: PromptMessageType.Info },
                { tag: "Warn", type: PromptMessageType.Warn },
                { tag: "Error", type: PromptMessageType.Error }
            ];
        }
        function test_kinds(data) {
            const prompt = child("promptText");
            const timer = child("hideTimer");
            Project.promptMessageOccurred(PromptMessageType.TransientInfo, "Importing 'a.wav'...");
            verify(timer.running);
            Project.promptMessageOccurred(data.type, "Project exported to '/tmp/x.mp3'.");
            verify(!timer.running);
            verify(prompt.visible);
            compare(prompt.text, "Project exported to '/tmp/x.mp3'.");
            compare(String(prompt.color), "#54cd7a");
        }

        function test_transientHides() {
            const prompt = child("promptText");
            Project.promptMessageOccurred(PromptMessageType.TransientInfo, "Recording saved to '/tmp/r.wav'.");
            verify(prompt.visible);
            compare(String(prompt.color), "#54cd7a");
            compare(child("hideTimer").interval, 5000);
            tryCompare(prompt, "visible", false, 6000);
            // The next prompt shows again.
            Project.promptMessageOccurred(PromptMessageType.Warn, "Export was cancelled.");
            verify(prompt.visible);
        }

        function test_exportIndicator() {
            const indicator = child("exportIndicator");
            Project.exportProgress = -1;
            verify(!indicator.visible);
            Project.exportProgress = 0;
            verify(indicator.visible);
            compare(child("progressFill").width, 0);
            Project.exportProgress = 0.5;
            compare(child("exportingText").text, "Exporting");
            compare(child("progressBar").width, 200);
            compare(child("progressBar").height, 4);
            compare(child("progressFill").width, 100);
            // 20 from the right edge, the bar 10 right of the text.
            const bar = child("progressBar");
            compare(bar.mapToItem(footer, 0, 0).x + 200, footer.width - 20);
            const text = child("exportingText");
            compare(text.mapToItem(footer, 0, 0).x + text.width + 10, bar.mapToItem(footer, 0, 0).x);
            Project.exportProgress = 1;
            compare(child("progressFill").width, 200);
            Project.exportProgress = -1;
            verify(!indicator.visible);
        }
    }
}
