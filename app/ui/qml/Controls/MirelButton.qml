import QtQuick

// A raised key: the face sits 2 pixels up with a shadow to its right and goes flush while
// pressed. Owners put the label or icon in `content` and pick backgroundColor (`active` is their
// flag for that).
Item {
    id: root

    property bool active: false
    property bool disabled: false
    property bool hoverEnabled: true
    property string toolTipText: ""
    property string toolTipShortcutKey: ""
    property color backgroundColor: "#33303f"
    default property alias content: face.data
    readonly property bool pressed: mouseArea.pressed
    readonly property color stateColor: pressed ? lightened(0.06) : hoverEnabled && mouseArea.containsMouse ? lightened(0.03) : backgroundColor

    signal mouseDown
    signal mouseUp

    // The background colour with its HSL lightness raised by `amount` (at most to white).
    function lightened(amount: real): color {
        return Qt.hsla(backgroundColor.hslHue, backgroundColor.hslSaturation, Math.min(1, backgroundColor.hslLightness + amount), backgroundColor.a);
    }

    implicitWidth: 36
    implicitHeight: 28
    opacity: disabled ? 0.4 : 1

    Rectangle {
        objectName: "outline"
        anchors.fill: parent
        anchors.margins: -1
        radius: 4
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, 0.56)
    }
    Rectangle {
        objectName: "base"
        anchors.fill: parent
        radius: 4
        color: root.stateColor
    }
    Rectangle {
        objectName: "shadow"
        visible: !root.pressed
        width: parent.width + 4
        height: parent.height
        radius: 4
        color: Qt.rgba(0, 0, 0, 0.32)
    }
    Rectangle {
        id: face

        objectName: "face"
        y: root.pressed ? 0 : -2
        width: parent.width
        height: parent.height
        radius: 4
        color: root.stateColor
        border.width: 1
        border.color: Qt.lighter(root.stateColor, 1.05)
    }
    MouseArea {
        id: mouseArea

        anchors.fill: parent
        enabled: !root.disabled
        hoverEnabled: root.hoverEnabled
        onPressed: root.mouseDown()
        onClicked: root.mouseUp()
    }
    BorderedToolTip {
        visible: mouseArea.containsMouse && root.toolTipText !== ""
        text: qsTr(root.toolTipText)
        shortcutKey: root.toolTipShortcutKey
    }
}
