import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import "../Controls"
import "../Fonts"

// The editor of a built-in effect: one row per parameter of the effect's data adaptor, a slider
// with its value for a continuous parameter, an ON/OFF button for a toggle. Every change goes
// straight to the adaptor (updateParameterValueAtIndex), and the rows show what the adaptor
// reports back.
Rectangle {
    id: root

    required property var dataAdaptor

    color: "#23212b"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        spacing: 12

        // A list rather than a repeater: its rows reach the adaptor through their attached
        // ListView.view, as the rows of a component see no id of the document.
        ListView {
            objectName: "rows"
            Layout.fillWidth: true
            Layout.preferredHeight: contentHeight
            spacing: 12
            interactive: false
            model: root.dataAdaptor

            delegate: Item {
                id: row

                required property int index
                required property string parameterName
                required property real parameterValue
                required property real parameterValueMin
                required property real parameterValueMax
                required property real parameterValueDefault
                required property string parameterValueSuffix
                required property bool parameterValueIsContinuous
                readonly property bool on: parameterValue > 0.0

                function store(value: real) {
                    row.ListView.view.model.updateParameterValueAtIndex(row.index, value);
                }

                objectName: "parameterRow" + index
                width: row.ListView.view ? row.ListView.view.width : 0
                height: 20

                RowLayout {
                    anchors.fill: parent
                    spacing: 8

                    Text {
                        objectName: "nameLabel"
                        Layout.preferredWidth: 90
                        text: row.parameterName
                        color: Qt.rgba(1, 1, 1, 0.8)
                        horizontalAlignment: Text.AlignRight
                        elide: Text.ElideLeft
                        font.family: Fonts.roboto.font.family
                        font.pointSize: Fonts.portableFontPointSize(12)
                    }
                    Item {
                        objectName: "toggle"
                        visible: !row.parameterValueIsContinuous
                        Layout.preferredWidth: 60
                        Layout.preferredHeight: 30

                        LightButton {
                            objectName: "toggleButton"
                            anchors.fill: parent
                            anchors.topMargin: 2
                            anchors.bottomMargin: 2
                            anchors.leftMargin: 6
                            anchors.rightMargin: 6
                            text: row.on ? "ON" : "OFF"
                            highlighted: row.on
                            highlightColor: "#54cd7a"
                            onClicked: row.store(row.on ? -1.0 : 1.0)
                        }
                    }
                    Slider {
                        id: slider

                        readonly property real knobSize: 17
                        readonly property real travel: slider.availableWidth - knobSize

                        // Where a value sits on the groove, from its left end.
                        function place(value: real): real {
                            const span = row.parameterValueMax - row.parameterValueMin;
                            return span > 0 ? (value - row.parameterValueMin) / span * travel : 0;
                        }

                        objectName: "slider"
                        visible: row.parameterValueIsContinuous
                        Layout.fillWidth: true
                        Layout.preferredHeight: 20
                        padding: 0
                        from: row.parameterValueMin
                        to: row.parameterValueMax
                        value: row.parameterValue
                        onMoved: row.store(slider.value)

                        background: Item {
                            x: slider.leftPadding
                            y: slider.topPadding + (slider.availableHeight - height) / 2
                            width: slider.availableWidth
                            height: 6

                            Rectangle {
                                anchors.fill: parent
                                color: Qt.rgba(0, 0, 0, 0.32)

                                DecoratedBorders {}
                            }
                            Rectangle {
                                objectName: "valueBar"
                                x: slider.knobSize / 2 + Math.min(slider.place(row.parameterValueDefault), slider.place(row.parameterValue))
                                width: Math.abs(slider.place(row.parameterValue) - slider.place(row.parameterValueDefault))
                                height: parent.height
                                color: "#54cd7a"
                            }
                            Rectangle {
                                objectName: "defaultMarker"
                                x: slider.knobSize / 2 + slider.place(row.parameterValueDefault)
                                y: -8
                                width: 1
                                height: 4
                                color: Qt.rgba(1, 1, 1, 0.32)
                            }
                        }
                        handle: Rectangle {
                            objectName: "knob"
                            x: slider.leftPadding + slider.visualPosition * slider.travel
                            y: slider.topPadding + (slider.availableHeight - height) / 2
                            width: slider.knobSize
                            height: slider.knobSize
                            radius: width / 2
                            color: slider.pressed ? "#464352" : "#33303f"
                            border.width: 1
                            border.color: Qt.rgba(1, 1, 1, 0.08)

                            Rectangle {
                                anchors.fill: parent
                                anchors.margins: -1
                                radius: width / 2
                                color: "transparent"
                                border.width: 1
                                border.color: Qt.rgba(0, 0, 0, 0.56)
                            }
                            // A second press within 300 ms of the previous one restores the
                            // default and keeps the press from the slider (no drag starts); any
                            // other press goes on to the slider.
                            MouseArea {
                                property double previousPress: 0

                                anchors.fill: parent
                                propagateComposedEvents: true
                                onPressed: function (mouse) {
                                    const now = Date.now();
                                    const second = previousPress > 0 && now - previousPress <= 300;
                                    previousPress = now;
                                    if (second)
                                        row.store(row.parameterValueDefault);
                                    mouse.accepted = second;
                                }
                            }
                        }
                    }
                    Text {
                        objectName: "valueLabel"
                        visible: row.parameterValueIsContinuous
                        Layout.preferredWidth: 80
                        text: row.parameterValue.toFixed(1) + row.parameterValueSuffix
                        color: "#54cd7a"
                        font.family: Fonts.roboto.font.family
                        font.pointSize: Fonts.portableFontPointSize(12)
                    }
                    Item {
                        visible: !row.parameterValueIsContinuous
                        Layout.fillWidth: true
                    }
                }
            }
        }
        Item {
            Layout.fillHeight: true
        }
    }
}
