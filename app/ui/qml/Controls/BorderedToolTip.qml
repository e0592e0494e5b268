import QtQuick
import QtQuick.Controls
import "../Fonts"

// A tool tip on the dark background, with the shortcut in square brackets after the text.
ToolTip {
    id: root

    property string shortcutKey: ""
    readonly property string fullText: shortcutKey === "" ? text : text + "  [" + shortcutKey + "]"

    delay: 800

    contentItem: Text {
        text: root.fullText
        color: "#acaab3"
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(12)
    }
    background: Rectangle {
        color: "#18171c"
        border.width: 1
        border.color: Qt.rgba(1, 1, 1, 0.16)
    }
}
