import QtQuick
import QtQuick.Controls
import "../Fonts"

// A label and, 10 pixels to its right, a combo box filling the rest of the row. currentValue()
// gives the entry of modelValues (by default the model itself) at the chosen index.
Item {
    id: root

    required property string labelText
    required property int labelWidth
    required property var model
    property var modelValues: model
    property alias currentIndex: box.currentIndex

    signal activated(int index)

    function currentValue(): var {
        return root.modelValues[box.currentIndex];
    }

    implicitHeight: 30

    Text {
        id: label

        width: root.labelWidth
        height: parent.height
        text: root.labelText
        color: "#e5e4eb"
        horizontalAlignment: Text.AlignLeft
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(12)
    }
    ComboBox {
        id: box

        objectName: "comboBox"
        x: root.labelWidth + 10
        width: root.width - x
        height: parent.height
        model: root.model
        currentIndex: -1
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(12)
        onActivated: function (index) {
            root.activated(index);
        }

        background: Rectangle {
            color: "#18171c"
            border.width: 1
            border.color: "black"
        }
        contentItem: Text {
            leftPadding: 8
            rightPadding: 18
            text: box.displayText
            color: "#54cd7a"
            font: box.font
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
        }
        indicator: Canvas {
            x: box.width - width - 8
            y: (box.height - height) / 2
            width: 6
            height: 3
            onPaint: {
                const context = getContext("2d");
                context.reset();
                context.fillStyle = "#54cd7a";
                context.beginPath();
                context.moveTo(0, 0);
                context.lineTo(width, 0);
                context.lineTo(width / 2, height);
                context.closePath();
                context.fill();
            }
        }
        delegate: ItemDelegate {
            id: entry

            required property int index
            required property var modelData

            // The entries live in the list's own component: they reach the list, whose current
            // item follows the box's highlighted entry, through its attached properties.
            width: entry.ListView.view ? entry.ListView.view.width : 0
            height: 30
            highlighted: entry.ListView.isCurrentItem

            contentItem: Text {
                leftPadding: 8
                rightPadding: 8
                text: String(entry.modelData)
                color: "#54cd7a"
                font.family: Fonts.roboto.font.family
                font.pointSize: Fonts.portableFontPointSize(12)
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
            }
            background: Rectangle {
                color: entry.highlighted ? Qt.rgba(0.329, 0.804, 0.478, 0.04) : "transparent"
            }
        }
        popup: Popup {
            y: box.height - 1
            width: box.width
            implicitHeight: contentItem.implicitHeight + 2
            padding: 1

            contentItem: ListView {
                clip: true
                implicitHeight: contentHeight
                model: box.popup.visible ? box.delegateModel : null
                currentIndex: box.highlightedIndex

                ScrollIndicator.vertical: ScrollIndicator {}
            }
            background: Rectangle {
                color: "#18171c"
                border.width: 1
                border.color: "black"
            }
        }
    }
}
