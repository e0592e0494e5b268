import QtQuick
import QtTest
import "../../../qml/Tracks"

// The four slot rows on their own: what each row shows for each state of the four lists, and
// which signal each gesture emits.
Item {
    id: scene

    width: 240
    height: 100

    Rectangle {
        anchors.fill: parent
        color: "#23212b"
    }
    PluginSlots {
        id: slots

        x: 12
        y: 8
        width: 196
        height: 80
        trackName: "Voice"
        trackIndex: 2
        pluginReadyList: [false, false, false, false]
        pluginNames: ["", "", "", ""]
        pluginBypassList: [true, true, true, true]
        pluginEditorStateList: [false, false, false, false]
    }
    SignalSpy {
        id: pickSpy

        target: slots
        signalName: "showPluginSelectionWindow"
    }
    SignalSpy {
        id: loadSpy

        target: slots
        signalName: "loadPlugin"
    }
    SignalSpy {
        id: bypassSpy

        target: slots
        signalName: "bypassPlugin"
    }
    SignalSpy {
        id: unloadSpy

        target: slots
        signalName: "unloadPlugin"
    }
    SignalSpy {
        id: swapSpy

        target: slots
        signalName: "swapPlugins"
    }
    SignalSpy {
        id: showEditorSpy

        target: slots
        signalName: "showPluginEditor"
    }
    SignalSpy {
        id: hideEditorSpy

        target: slots
        signalName: "hidePluginEditor"
    }
    TestCase {
        id: testCase

        // A signal's arguments as a plain array.
        function args(spy: SignalSpy, i: int): var {
            return Array.from(spy.signalArguments[i]);
        }
        function part(slot: int, name: string): var {
            return findChild(findChild(slots, "fxSlot" + slot), name);
        }
        // Slot 0 active with its editor open, 1 bypassed, 2 missing, 3 empty.
        function mountFour() {
            slots.pluginNames = ["Gain", "Limiter", "Old Reverb", ""];
            slots.pluginReadyList = [true, true, false, false];
            slots.pluginBypassList = [false, true, false, true];
            slots.pluginEditorStateList = [true, false, false, false];
        }

        name: "PluginSlots"
        when: windowShown

        function init() {
            slots.pluginReadyList = [false, false, false, false];
            slots.pluginNames = ["", "", "", ""];
            slots.pluginBypassList = [true, true, true, true];
            slots.pluginEditorStateList = [false, false, false, false];
            for (const spy of [pickSpy, loadSpy, bypassSpy, unloadSpy, swapSpy, showEditorSpy, hideEditorSpy])
                spy.clear();
        }

        function test_emptyStrip() {
            for (let i = 0; i < 4; ++i) {
                compare(part(i, "fxButton").text, "FX" + (i + 1));
                compare(part(i, "slotButton").text, "Empty");
                verify(!part(i, "fxButton").highlighted);
                verify(!part(i, "slotButton").highlighted);
                verify(!part(i, "editorButton").visible);
                verify(!part(i, "removeButton").visible);
                compare(part(i, "fxButton").toolTipText, "");
                compare(part(i, "slotButton").toolTipText, "Click to select an effect");
                // The empty slot's button reaches the row's right end.
                compare(part(i, "slotButton").x + part(i, "slotButton").width, slots.width);
            }
        }

        function test_rowStates_data() {
            return [
                { tag: "active", slot: 0, text: "Gain", fxLit: true, slotLit: true, editor: true, fxTip: "Bypass Effect", editorTip: "Hide Effect Editor" },
                { tag: "bypassed", slot: 1, text: "Limiter", fxLit: false, slotLit: false, editor: false, fxTip: "Enable Effect", editorTip: "Show Effect Editor" },
                { tag: "missing", slot: 2, text: "(Missing) Old Reverb", fxLit: false, slotLit: false, editor: false, fxTip: "Bypass Effect", editorTip: "Show Effect Editor" }
            ];
        }
        function test_rowStates(row) {
            mountFour();
            compare(part(row.slot, "slotButton").text, row.text);
            compare(part(row.slot, "fxButton").highlighted, row.fxLit);
            compare(part(row.slot, "slotButton").highlighted, row.slotLit);
            compare(part(row.slot, "fxButton").toolTipText, row.fxTip);
            compare(part(row.slot, "slotButton").toolTipText, "Click to select an effect\nDrag to reorder effects");
            verify(part(row.slot, "editorButton").visible);
            verify(part(row.slot, "removeButton").visible);
            compare(part(row.slot, "editorButton").highlighted, row.editor);
            compare(part(row.slot, "editorButton").toolTipText, row.editorTip);
            compare(part(row.slot, "removeButton").highlighted, true);
            compare(part(row.slot, "removeButton").toolTipText, "Remove Effect");
            // The slot button ends where the E button begins, 2 pixels apart.
            compare(part(row.slot, "slotButton").x + part(row.slot, "slotButton").width + 2, part(row.slot, "editorButton").x);
        }

        function test_rowsAlignToTheBottom() {
            slots.height = 120;
            const last = findChild(slots, "fxSlot3");
            compare(last.mapToItem(slots, 0, 0).y + last.height, slots.height);
            compare(findChild(slots, "fxSlot1").mapToItem(slots, 0, 0).y - findChild(slots, "fxSlot0").mapToItem(slots, 0, 0).y, 20);
            slots.height = 80;
        }

        function test_fxButtonBypasses() {
            mountFour();
            mouseClick(part(0, "fxButton"));
            mouseClick(part(1, "fxButton"));
            mouseClick(part(3, "fxButton"));
            compare(bypassSpy.count, 3);
            compare(args(bypassSpy, 0), [0, true]);
            compare(args(bypassSpy, 1), [1, false]);
            // An empty slot reads bypassed: its FX button asks for the engine's flag all the same.
            compare(args(bypassSpy, 2), [3, false]);
        }

        function test_slotClickAsksForAnEffect() {
            mountFour();
            mouseClick(part(1, "slotButton"));
            mouseClick(part(3, "slotButton"));
            compare(pickSpy.count, 2);
            compare(pickSpy.signalArguments[0][0], "FX2");
            compare(pickSpy.signalArguments[0][1], "Voice");
            compare(pickSpy.signalArguments[1][0], "FX4");
            compare(loadSpy.count, 0);
            pickSpy.signalArguments[0][2]("CorvaneFX:Gain");
            pickSpy.signalArguments[1][2]("CorvaneFX:Limiter");
            compare(loadSpy.count, 2);
            compare(args(loadSpy, 0), [1, "CorvaneFX:Gain"]);
            compare(args(loadSpy, 1), [3, "CorvaneFX:Limiter"]);
        }

        function test_editorAndRemoveButtons() {
            mountFour();
            mouseClick(part(0, "editorButton"));
            mouseClick(part(1, "editorButton"));
            compare(hideEditorSpy.count, 1);
            compare(args(hideEditorSpy, 0), [0]);
            compare(showEditorSpy.count, 1);
            compare(args(showEditorSpy, 0), [1]);
            mouseClick(part(2, "removeButton"));
            compare(unloadSpy.count, 1);
            compare(args(unloadSpy, 0), [2]);
            // Nothing else came of these clicks.
            compare(pickSpy.count, 0);
            compare(bypassSpy.count, 0);
        }

        function test_dropSwaps() {
            mountFour();
            verify(findChild(slots, "fxSlot3").dropPlugin({ trackIndex: 0, slotIndex: 1 }));
            compare(swapSpy.count, 1);
            compare(args(swapSpy, 0), [0, 1, 2, 3]);
            // A drag that is not a slot's carries no source, or one without the slot's fields.
            verify(!findChild(slots, "fxSlot0").dropPlugin(null));
            verify(!findChild(slots, "fxSlot0").dropPlugin({ text: "file.wav" }));
            compare(swapSpy.count, 1);
        }

        function test_pressOnAMountedSlotIsStillAClick() {
            mountFour();
            mousePress(part(0, "slotButton"), 20, 9);
            mouseRelease(part(0, "slotButton"), 20, 9);
            compare(pickSpy.count, 1);
            compare(pickSpy.signalArguments[0][0], "FX1");
        }
    }
}
