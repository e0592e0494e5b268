import QtQuick
import Tarnu.ViewModels
import "TimelineRules.js" as TimelineRules

// The playhead over the timeline column, which this item fills: a 1-pixel white line with a
// darker pixel on each side, from playheadTop down, and the knob on its top. Dragging the knob
// moves a hidden marker along the column (0 to width - 1, from the playhead's place on), and
// every move of the marker sets the playhead under it. The centre dot tells the transport:
// red while recording, green while playing, blue otherwise.
Item {
    id: root

    // The timeline's horizontal offset (pixels).
    required property real offset
    readonly property real lineX: TimelineRules.playheadX(Project.playheadPositionInSeconds, Project.pixelsPerSecond, root.offset)
    readonly property color dotColor: Project.isRecording ? "#ff6e6e" : Project.isPlaying ? "#54cd7a" : "#6275f5"
    readonly property alias knobArea: knobArea
    readonly property alias marker: marker

    Item {
        id: line

        objectName: "line"
        x: root.lineX
        y: TimelineRules.playheadTop
        width: 1
        height: Math.max(0, root.height - y)

        Rectangle {
            x: -1
            width: 3
            height: parent.height
            color: Qt.rgba(0, 0, 0, 0.56)
        }
        Rectangle {
            width: 1
            height: parent.height
            color: "white"
        }
    }

    // The knob, centred on the line's top, over its shadow.
    Item {
        id: knob

        objectName: "knob"
        x: root.lineX + 0.5 - width / 2
        y: TimelineRules.playheadTop - height / 2
        width: 48
        height: 48

        // The shadow: black, 2 lower, fading out over 8 pixels (rings of low alpha, drawn
        // alike by every scene graph backend).
        Repeater {
            model: 8

            Rectangle {
                required property int index

                anchors.centerIn: parent
                anchors.verticalCenterOffset: 2
                width: 19 + 2 * (index + 1)
                height: width
                radius: width / 2
                color: Qt.rgba(0, 0, 0, 0.06)
            }
        }
        Item {
            id: knobShape

            anchors.fill: parent

            Rectangle {
                anchors.centerIn: parent
                width: 19
                height: 19
                radius: width / 2
                color: "transparent"
                border.width: 1
                border.color: "#1f1f1f"
            }
            Rectangle {
                anchors.centerIn: parent
                width: 17
                height: 17
                radius: width / 2
                color: "#464352"
                border.width: 1
                border.color: Qt.lighter("#464352", 1.2)
            }
            Rectangle {
                objectName: "dot"
                anchors.centerIn: parent
                width: 9
                height: 9
                radius: width / 2
                color: root.dotColor
            }
        }
    }

    Item {
        id: marker

        objectName: "marker"
        width: 1
        height: 1
        visible: false
        onXChanged: {
            if (knobArea.drag.active)
                Project.playheadPositionInSeconds = TimelineRules.timeAt(marker.x, root.offset, Project.pixelsPerSecond);
        }
    }
    MouseArea {
        id: knobArea

        objectName: "knobArea"
        x: root.lineX + 0.5 - width / 2
        y: TimelineRules.playheadTop - height / 2
        width: TimelineRules.knobHitSize
        height: TimelineRules.knobHitSize
        cursorShape: Qt.SizeHorCursor
        drag.target: marker
        drag.axis: Drag.XAxis
        drag.minimumX: 0
        drag.maximumX: Math.max(0, root.width - 1)
        drag.threshold: 0
        drag.smoothed: false
        onPressed: marker.x = TimelineRules.clampMarkerX(root.lineX, root.width)
    }
}
