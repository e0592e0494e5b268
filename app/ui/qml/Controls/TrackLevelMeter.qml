pragma ComponentBehavior: Bound

import QtQuick
import "../Fonts"

// A track's vertical meter with its gain fader: the label on top, a scale from 0 down to 60, the
// well with one or two level bars and the gain line, and the fader's knob on the left. Dragging
// the knob emits gainUpdated with the new gain (0 to 1); the meter never writes `gain`: its owner
// stores the value and the binding moves the knob. Plain rectangles throughout: they change at
// every poll.
Item {
    id: root

    required property int channelCount
    required property real leftAvg
    required property real leftPeak
    required property real rightAvg
    required property real rightPeak
    required property real gain
    required property string text

    signal gainUpdated(real new_gain)

    implicitWidth: 48
    implicitHeight: 160

    Rectangle {
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }
    Text {
        id: label

        objectName: "label"
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: 3
        text: root.text
        color: Qt.rgba(1, 1, 1, 0.56)
        horizontalAlignment: Text.AlignHCenter
        elide: Text.ElideRight
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(10)
    }
    Rectangle {
        id: well

        objectName: "well"
        anchors.top: label.bottom
        anchors.topMargin: 1
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        width: 14
        color: Qt.rgba(0, 0, 0, 0.56)

        DecoratedBorders {}
        Rectangle {
            id: inner

            anchors.fill: parent
            anchors.margins: 1
            color: "#18171c"

            LevelIndicator {
                objectName: "leftIndicator"
                visible: root.channelCount >= 1
                orientation: Qt.Vertical
                x: 3
                y: 5
                width: root.channelCount >= 2 ? 2 : inner.width - 6
                height: inner.height - 10
                averageLevel: root.leftAvg
                peakLevel: root.leftPeak
            }
            LevelIndicator {
                objectName: "rightIndicator"
                visible: root.channelCount >= 2
                orientation: Qt.Vertical
                x: inner.width - 3 - width
                y: 5
                width: 2
                height: inner.height - 10
                averageLevel: root.rightAvg
                peakLevel: root.rightPeak
            }
        }
        Rectangle {
            objectName: "gainLine"
            x: -1
            y: 6 + (well.height - 12) * (1 - root.gain) - 2
            width: well.width + 2
            height: 3
            color: "white"
            border.width: 1
            border.color: Qt.rgba(0, 0, 0, 0.56)
        }
    }
    Item {
        id: marks

        objectName: "scale"
        anchors.top: well.top
        anchors.topMargin: 5
        anchors.bottom: well.bottom
        anchors.bottomMargin: 7
        anchors.right: well.left
        anchors.rightMargin: 1
        anchors.left: track.right
        anchors.leftMargin: 5

        Repeater {
            model: 11

            Item {
                id: mark

                required property int index
                readonly property bool heavy: index % 2 === 0

                y: Math.round(marks.height * mark.index / 10)
                width: marks.width

                Rectangle {
                    x: marks.width - width
                    width: mark.heavy ? 4 : 2
                    height: 1
                    color: Qt.rgba(1, 1, 1, mark.heavy ? 0.24 : 0.08)
                }
                Text {
                    visible: mark.heavy
                    anchors.right: parent.right
                    anchors.rightMargin: 6
                    anchors.verticalCenter: parent.top
                    text: String(mark.index * 6)
                    color: Qt.rgba(1, 1, 1, 0.32)
                    font.family: Fonts.roboto.font.family
                    font.pointSize: Fonts.portableFontPointSize(7)
                }
            }
        }
    }
    Rectangle {
        id: track

        objectName: "faderTrack"
        x: 7
        y: well.y + 6
        width: 2
        height: well.height - 12
        color: Qt.rgba(0, 0, 0, 0.56)

        Item {
            id: marker

            objectName: "marker"
            width: 1
            height: 1
            onYChanged: {
                if (knobArea.drag.active)
                    root.gainUpdated(1 - (marker.y + 1) / track.height);
            }
        }
        Rectangle {
            id: knob

            objectName: "knob"
            x: 1 - width / 2
            y: track.height * (1 - root.gain) - 6
            width: 10
            height: 12
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.32)

            Rectangle {
                anchors.centerIn: parent
                width: 6
                height: 1
                color: Qt.rgba(1, 1, 1, 0.8)
            }
            MouseArea {
                id: knobArea

                anchors.fill: parent
                cursorShape: pressed ? Qt.ClosedHandCursor : Qt.OpenHandCursor
                drag.target: marker
                drag.axis: Drag.YAxis
                drag.minimumY: -1
                drag.maximumY: track.height - 1
                drag.threshold: 0
                onPressed: marker.y = track.height * (1 - root.gain) - 1
            }
        }
    }
}
