// The strip bindings the track headers will hold, for the tick benchmark: for the master and
// each track, the four level properties and the bypass and editor lists. Nothing is drawn.
import QtQuick

Item {
    id: root

    required property var project
    required property var tracks
    // The master's strip and the tracks' (the benchmark checks that every strip was made).
    readonly property int stripCount: trackStrips.count + 1

    Item {
        readonly property real leftPeak: root.project.masterOutputLevelLeftPeak
        readonly property real rightPeak: root.project.masterOutputLevelRightPeak
        readonly property real leftAverage: root.project.masterOutputLevelLeftAvg
        readonly property real rightAverage: root.project.masterOutputLevelRightAvg
        readonly property var bypassed: root.project.fxSlotBypassList
        readonly property var editorsOpen: root.project.fxSlotEditorStateList
    }

    Repeater {
        id: trackStrips

        model: root.tracks

        delegate: Item {
            required property var modelData

            readonly property real leftPeak: modelData.outputLevelLeftPeak
            readonly property real rightPeak: modelData.outputLevelRightPeak
            readonly property real leftAverage: modelData.outputLevelLeftAvg
            readonly property real rightAverage: modelData.outputLevelRightAvg
            readonly property var bypassed: modelData.fxSlotBypassList
            readonly property var editorsOpen: modelData.fxSlotEditorStateList
        }
    }
}
