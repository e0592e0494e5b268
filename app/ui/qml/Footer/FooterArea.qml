import QtQuick
import "../Controls"
import "../Fonts"
import Tarnu.ViewModels

// The bar under the tracks: the last prompt at the left and, while an export runs, "Exporting"
// with its progress bar at the right. A transient prompt hides after 5 s; any other stays until
// the next one.
Rectangle {
    id: root

    implicitHeight: 28
    color: "#23212b"

    Connections {
        target: Project

        function onPromptMessageOccurred(type: int, message: string) {
            prompt.text = message;
            prompt.visible = true;
            if (type === PromptMessageType.TransientInfo)
                hideTimer.restart();
            else
                hideTimer.stop();
        }
    }
    Timer {
        id: hideTimer

        objectName: "hideTimer"
        interval: 5000
        onTriggered: prompt.visible = false
    }
    Text {
        id: prompt

        objectName: "promptText"
        anchors.left: parent.left
        anchors.leftMargin: 10
        anchors.right: exportIndicator.visible ? exportIndicator.left : parent.right
        anchors.rightMargin: 10
        anchors.verticalCenter: parent.verticalCenter
        visible: false
        color: "#54cd7a"
        elide: Text.ElideRight
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(12)
    }
    Row {
        id: exportIndicator

        objectName: "exportIndicator"
        anchors.right: parent.right
        anchors.rightMargin: 20
        anchors.verticalCenter: parent.verticalCenter
        visible: Project.exportProgress >= 0
        spacing: 10

        Text {
            objectName: "exportingText"
            anchors.verticalCenter: parent.verticalCenter
            text: "Exporting"
            color: "#54cd7a"
            font.family: Fonts.roboto.font.family
            font.pointSize: Fonts.portableFontPointSize(12)
        }
        Rectangle {
            objectName: "progressBar"
            anchors.verticalCenter: parent.verticalCenter
            width: 200
            height: 4
            color: "black"

            Rectangle {
                objectName: "progressFill"
                width: parent.width * Math.min(1, Math.max(0, Project.exportProgress))
                height: parent.height
                color: "#54cd7a"
            }
        }
    }
    Separator {
        attachedPosition: Separator.TOP
    }
}
