import QtQuick
import QtTest
import "../../../qml/Controls"

Item {
    id: scene

    width: 300
    height: 220

    Rectangle {
        anchors.fill: parent
        color: "#23212b"
    }
    TrackLevelMeter {
        id: track

        x: 10
        y: 10
        width: 48
        height: 160
        channelCount: 1
        leftAvg: 0.5
        leftPeak: 0.6
        rightAvg: 0.4
        rightPeak: 0.6
        gain: 0.5
        text: "Voice"
    }
    HorizontalLevelMeter {
        id: master

        x: 80
        y: 10
        channelCount: 2
        leftAvg: 0.5
        leftPeak: 0.6
        rightAvg: 0.4
        rightPeak: 0.6
        gain: 0.5
    }
    // Meters made inside an item that goes away, as a track row's delegate or the main window's
    // header: their scale marks must not read a parent that is already gone while the item is
    // taken down.
    Component {
        id: holderComponent

        Item {
            signal takenDown

            Component.onDestruction: takenDown()
        }
    }
    Component {
        id: trackMeterComponent

        TrackLevelMeter {
            width: 48
            height: 60
            channelCount: 2
            leftAvg: 0
            leftPeak: 0
            rightAvg: 0
            rightPeak: 0
            gain: 1
            text: "row"
        }
    }
    Component {
        id: masterMeterComponent

        HorizontalLevelMeter {
            x: 60
            channelCount: 2
            leftAvg: 0
            leftPeak: 0
            rightAvg: 0
            rightPeak: 0
            gain: 1
        }
    }
    SignalSpy {
        id: trackGains

        target: track
        signalName: "gainUpdated"
    }
    SignalSpy {
        id: masterGains

        target: master
        signalName: "gainUpdated"
    }
    TestCase {
        name: "LevelMeters"
        when: windowShown

        function visibleTexts(item, name, out) {
            for (let i = 0; i < item.children.length; ++i) {
                const child = item.children[i];
                if (child.objectName === name && child.visible)
                    out.push(child.text);
                visibleTexts(child, name, out);
            }
            return out;
        }
        function lastGain(spy) {
            return spy.signalArguments[spy.count - 1][0];
        }

        function test_channels() {
            const left = findChild(track, "leftIndicator");
            const right = findChild(track, "rightIndicator");
            const well = findChild(track, "well");
            track.channelCount = 1;
            verify(left.visible);
            verify(!right.visible);
            compare(left.width, (well.width - 2) - 6);
            track.channelCount = 2;
            verify(left.visible && right.visible);
            compare(left.width, 2);
            compare(right.width, 2);
            verify(right.x > left.x + left.width);
        }
        function test_gainLine_data() {
            return [{ tag: "0", gain: 0 }, { tag: "0.5", gain: 0.5 }, { tag: "1", gain: 1 }];
        }
        function test_gainLine(data) {
            const well = findChild(track, "well");
            const line = findChild(track, "gainLine");
            track.gain = data.gain;
            fuzzyCompare(line.y, 6 + (well.height - 12) * (1 - data.gain) - 2, 1e-9);
            compare(line.height, 3);
            compare(line.width, well.width + 2);
        }
        function test_trackFaderEnds() {
            track.gain = 0.5;
            const knob = findChild(track, "knob");
            trackGains.clear();
            mouseDrag(knob, knob.width / 2, knob.height / 2, 0, 400);
            verify(trackGains.count > 0);
            compare(lastGain(trackGains), 0);
            compare(track.gain, 0.5, "the meter never writes its gain");
            trackGains.clear();
            mouseDrag(knob, knob.width / 2, knob.height / 2, 0, -400);
            verify(trackGains.count > 0);
            compare(lastGain(trackGains), 1);
            compare(track.gain, 0.5);
        }
        function test_horizontalFaderEnds() {
            const knob = findChild(master, "knob");
            masterGains.clear();
            mouseDrag(knob, knob.width / 2, knob.height / 2, -400, 0);
            verify(masterGains.count > 0);
            compare(lastGain(masterGains), 0);
            masterGains.clear();
            mouseDrag(knob, knob.width / 2, knob.height / 2, 400, 0);
            verify(masterGains.count > 0);
            compare(lastGain(masterGains), 1);
            compare(master.gain, 0.5);
        }
        // The run fails on any warning: a TypeError of a mark would show here.
        function test_takenDownQuietly() {
            const holder = holderComponent.createObject(scene, { y: 180 });
            verify(holder !== null);
            verify(trackMeterComponent.createObject(holder) !== null);
            verify(masterMeterComponent.createObject(holder) !== null);
            waitForRendering(holder);
            const state = { takenDown: false };
            holder.takenDown.connect(() => state.takenDown = true);
            holder.destroy();
            // The destruction is deferred to the event loop.
            tryVerify(() => state.takenDown);
        }
        function test_horizontalScale() {
            compare(visibleTexts(master, "scaleLabel", []), ["60", "48", "36", "24", "12", "0"]);
        }
    }
}
