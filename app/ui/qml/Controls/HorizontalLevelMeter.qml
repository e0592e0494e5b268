pragma ComponentBehavior: Bound

import QtQuick
import "../Fonts"

// The master's horizontal meter with its gain fader: the well with one or two level bars, the
// gain line and the scale from 60 down to 0, and the fader under it. Dragging the knob emits
// gainUpdated with the new gain (0 to 1); the meter never writes `gain`: its owner stores the
// value and the binding moves the knob. Plain rectangles throughout: they change at every poll.
Item {
    id: root

    required property int channelCount
    required property real leftAvg
    required property real leftPeak
    required property real rightAvg
    required property real rightPeak
    required property real gain

    signal gainUpdated(real new_gain)

    implicitWidth: 170
    implicitHeight: 50

    Rectangle {
        id: well

        objectName: "well"
        width: parent.width
        height: 36
        color: Qt.rgba(0, 0, 0, 0.56)

        DecoratedBorders {}
        Rectangle {
            id: inner

            anchors.fill: parent
            anchors.margins: 1
            color: "#18171C"
            clip: true

            LevelIndicator {
                objectName: "leftIndicator"
                visible: root.channelCount >= 1
                x: 7
                y: 7
                width: inner.width - 14
                height: root.channelCount >= 2 ? 2 : 6
                averageLevel: root.leftAvg
                peakLevel: root.leftPeak
            }
            LevelIndicator {
                objectName: "rightIndicator"
                visible: root.channelCount >= 2
                x: 7
                y: 11
                width: inner.width - 14
                height: 2
                averageLevel: root.rightAvg
                peakLevel: root.rightPeak
            }
            Rectangle {
                objectName: "gainLine"
                x: 7 + (inner.width - 14) * root.gain - 1.5
                width: 3
                height: inner.height
                color: "white"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.56)
            }
        }
        Item {
            id: marks

            objectName: "scale"
            x: 8
            width: well.width - 17
            height: 16
            y: well.height - 4 - height

            Repeater {
                model: 16

                Item {
                    id: mark

                    required property int index
                    readonly property bool heavy: index % 3 === 0

                    x: Math.round(mark.index * marks.width / 15)
                    height: marks.height

                    Rectangle {
                        width: 1
                        height: mark.heavy ? 4 : 2
                        color: Qt.rgba(1, 1, 1, mark.heavy ? 0.24 : 0.08)
                    }
                    Text {
                        objectName: "scaleLabel"
                        visible: mark.heavy
                        anchors.horizontalCenter: parent.left
                        anchors.bottom: parent.bottom
                        text: String(60 - 4 * mark.index)
                        color: Qt.rgba(1, 1, 1, 0.32)
                        font.family: Fonts.roboto.font.family
                        font.pointSize: Fonts.portableFontPointSize(7)
                    }
                }
            }
        }
    }
    Rectangle {
        id: track

        objectName: "faderTrack"
        x: 8
        y: well.height + 6
        width: parent.width - 16
        height: 2
        color: Qt.rgba(0, 0, 0, 0.56)

        Item {
            id: marker

            objectName: "marker"
            width: 1
            height: 1
            onXChanged: {
                if (knobArea.drag.active)
                    root.gainUpdated((marker.x + 1) / track.width);
            }
        }
        Rectangle {
            id: knob

            objectName: "knob"
            x: track.width * root.gain - 6
            y: 1 - height / 2
            width: 12
            height: 10
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.32)

            Rectangle {
                anchors.centerIn: parent
                width: 1
                height: 6
                color: Qt.rgba(1, 1, 1, 0.8)
            }
            MouseArea {
                id: knobArea

                anchors.fill: parent
                cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                drag.target: marker
                drag.axis: Drag.XAxis
                drag.minimumX: -1
                drag.maximumX: track.width - 1
                drag.threshold: 0
                onPressed: marker.x = track.width * root.gain - 1
            }
        }
    }
}
