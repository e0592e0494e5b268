import QtQuick
import Tarnu.ViewModels
import Tarnu.Views
import "../Controls"
import "TimelineRules.js" as TimelineRules

// The mini-map under the track area: every clip of the project as a bar (ProjectMiniMapView,
// repainted every 200 ms), the visible range as a box and the playhead as a mark over it. A
// press or a drag asks to centre the view on the time under the pointer (centreRequested with
// the new view start in seconds). While the project end or the width is not positive (a new
// project before the first layout) neither the box nor the mark is shown.
Rectangle {
    id: root

    readonly property real projectEnd: Project.endOfProjectInSeconds
    readonly property var box: TimelineRules.miniMapBox(Project.timelineVisableStart, Project.timelineVisableEnd, root.projectEnd, overlay.width)
    readonly property var markX: TimelineRules.miniMapPlayheadX(Project.playheadPositionInSeconds, root.projectEnd, overlay.width)
    readonly property alias overlay: overlay

    signal centreRequested(real viewStart)

    // Asks to centre the view on the time under x of the overlay.
    function centreAt(x: real) {
        const start = TimelineRules.miniMapCentreStart(x, overlay.width, root.projectEnd, Project.projectViewportWidthInSeconds);
        if (start !== null)
            root.centreRequested(start);
    }

    implicitHeight: TimelineRules.miniMapHeight
    color: "#23212b"

    Separator {
        attachedPosition: Separator.TOP
    }
    Rectangle {
        id: frame

        objectName: "frame"
        anchors.fill: parent
        anchors.margins: 6
        color: "#18171c"
        border.width: 1
        border.color: "black"

        ProjectMiniMapView {
            id: map

            objectName: "map"
            anchors.fill: parent
            anchors.margins: 3
            project: Project
        }
        // Over the map, 3 more above and below.
        Item {
            id: overlay

            objectName: "overlay"
            x: map.x
            y: map.y - 3
            width: map.width
            height: map.height + 6
            clip: true

            Rectangle {
                objectName: "viewportBox"
                visible: root.box !== null
                x: root.box !== null ? root.box.x : 0
                width: root.box !== null ? root.box.width : 0
                height: parent.height
                color: Qt.rgba(1, 1, 1, 0.16)
                border.width: 1
                border.color: Qt.rgba(1, 1, 1, 0.6)
            }
            Rectangle {
                objectName: "playheadMark"
                visible: root.markX !== null
                x: root.markX !== null ? root.markX - width / 2 : 0
                width: 3
                height: parent.height
                color: "white"
                border.width: 1
                border.color: Qt.rgba(0, 0, 0, 0.56)
            }
            MouseArea {
                anchors.fill: parent
                onPressed: mouse => root.centreAt(mouse.x)
                onPositionChanged: mouse => {
                    if (pressed)
                        root.centreAt(mouse.x);
                }
            }
        }
    }
    Timer {
        interval: 200
        running: root.visible
        repeat: true
        onTriggered: map.update()
    }
}
