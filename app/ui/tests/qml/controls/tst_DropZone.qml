import QtQuick
import QtTest
import "../../../qml/Controls"

Item {
    width: 100
    height: 100

    DropZone {
        id: zone

        anchors.fill: parent
        fileExtensions: ["wav", "mp3"]
    }
    TestCase {
        name: "DropZone"

        function test_acceptsDrag_data() {
            return [
                { tag: "upper-case extension", urls: ["file:///x/A.WAV"], text: "", accepted: true },
                { tag: "escaped name", urls: ["file:///x/Episode%20%233.mp3"], text: "", accepted: true },
                { tag: "two files", urls: ["file:///x/a.wav", "file:///x/b.wav"], text: "", accepted: false },
                { tag: "other extension", urls: ["file:///x/notes.txt"], text: "", accepted: false },
                { tag: "text only", urls: [], text: "take.wav", accepted: false },
                { tag: "folder", urls: ["file:///x/folder/"], text: "", accepted: false },
                { tag: "no dot, text fallback", urls: ["file:///x/take"], text: "take.wav", accepted: true },
                { tag: "no dot, no text", urls: ["file:///x/take"], text: "", accepted: false },
                { tag: "extension from the file name, not the folder", urls: ["file:///x/a.wav/notes"], text: "", accepted: false },
                { tag: "query ignored", urls: ["file:///x/a.mp3?x=1"], text: "", accepted: true }
            ];
        }
        function test_acceptsDrag(data) {
            compare(zone.acceptsDrag(data.urls, data.text), data.accepted);
        }
    }
}
