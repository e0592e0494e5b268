import QtQuick
import "../Fonts"

// A titled frame: the title sits on a patch of the background colour over the frame's top-left
// corner.
Item {
    id: root

    required property string title
    required property color color

    Rectangle {
        anchors.fill: parent
        anchors.topMargin: 6
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.08)
    }
    Rectangle {
        width: titleText.implicitWidth + 6
        height: titleText.implicitHeight + 2
        color: root.color

        Text {
            id: titleText

            anchors.centerIn: parent
            text: root.title
            color: Qt.rgba(1, 1, 1, 0.24)
            font.family: Fonts.roboto.font.family
            font.pointSize: Fonts.portableFontPointSize(10)
        }
    }
}
