import QtQuick
import QtQuick.Controls
import "../Fonts"

// A flat button with a thin border; highlighted, it takes a tint of highlightColor.
Button {
    id: root

    required property color highlightColor
    property string toolTipText: ""
    property string toolTipShortcutKey: ""
    readonly property alias toolTip: toolTip
    readonly property color textColor: highlighted ? Qt.rgba(highlightColor.r, highlightColor.g, highlightColor.b, 0.8) : Qt.rgba(0.898, 0.894, 0.922, 0.8)

    padding: 0
    text: "Button"
    font.family: Fonts.roboto.font.family
    font.pointSize: Fonts.portableFontPointSize(12)

    contentItem: Text {
        objectName: "buttonText"
        text: root.text
        font: root.font
        color: root.textColor
        opacity: root.enabled ? 1 : 0.3
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }
    background: Rectangle {
        implicitWidth: 28
        implicitHeight: 16
        radius: 4
        border.width: 1
        border.color: root.highlighted ? Qt.rgba(root.highlightColor.r, root.highlightColor.g, root.highlightColor.b, 0.32) : Qt.rgba(1, 1, 1, 0.08)
        color: root.highlighted ? Qt.rgba(root.highlightColor.r, root.highlightColor.g, root.highlightColor.b, 0.16) : "transparent"
        opacity: root.enabled ? 1 : 0.3
    }

    BorderedToolTip {
        id: toolTip

        visible: root.hovered && root.toolTipText !== ""
        text: root.toolTipText
        shortcutKey: root.toolTipShortcutKey
    }
}
