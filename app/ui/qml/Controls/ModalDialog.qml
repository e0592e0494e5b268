import QtQuick
import QtQuick.Window
import "../Fonts"

// A frameless, application-modal message window of 420 × 200 with a confirm button and, when
// their texts are set, abort and cancel buttons. A button first closes the dialog, then emits
// its signal.
Window {
    id: root

    required title
    required property string message
    required property string confirmText
    property string cancelText: ""
    property string abortText: ""

    signal confirmed
    signal cancelled
    signal aborted

    flags: Qt.Dialog | Qt.FramelessWindowHint
    modality: Qt.ApplicationModal
    color: "transparent"
    width: 420
    height: 200
    minimumWidth: 420
    minimumHeight: 200
    maximumWidth: 420
    maximumHeight: 200

    component DialogButton: MirelButton {
        id: button

        property string text

        height: 28
        width: label.implicitWidth + 28

        Text {
            id: label

            anchors.centerIn: parent
            text: button.text
            color: "white"
            font.family: Fonts.roboto.font.family
            font.pointSize: Fonts.portableFontPointSize(14)
        }
    }

    Rectangle {
        anchors.fill: parent
        color: "#23212b"

        Rectangle {
            id: titleBar

            width: parent.width
            height: 46
            color: "#18171c"

            Text {
                objectName: "titleText"
                anchors.fill: parent
                anchors.topMargin: 10
                anchors.bottomMargin: 10
                anchors.leftMargin: 16
                anchors.rightMargin: 16
                text: root.title
                color: "#e5e4eb"
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                elide: Text.ElideRight
                font.family: Fonts.robotoBold.font.family
                font.bold: true
                font.pointSize: Fonts.portableFontPointSize(16)
            }
        }
        Text {
            objectName: "messageText"
            anchors.top: titleBar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: buttonRow.top
            anchors.margins: 16
            text: root.message
            color: "#e5e4eb"
            wrapMode: Text.Wrap
            lineHeight: 1.4
            // The dialog does not grow: a message longer than its two lines at full size (a
            // project's path, then the reason it failed) is set smaller so that it is read whole.
            fontSizeMode: Text.Fit
            minimumPointSize: Fonts.portableFontPointSize(8)
            elide: Text.ElideRight
            font.family: Fonts.roboto.font.family
            font.pointSize: Fonts.portableFontPointSize(14)
        }
        Item {
            id: buttonRow

            anchors.bottom: parent.bottom
            width: parent.width
            height: 60

            DialogButton {
                id: confirmButton

                objectName: "confirmButton"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.bottom: parent.bottom
                anchors.bottomMargin: 16
                backgroundColor: "#329a53"
                text: root.confirmText
                onMouseUp: {
                    root.close();
                    root.confirmed();
                }
            }
            DialogButton {
                objectName: "abortButton"
                visible: root.abortText !== ""
                anchors.right: confirmButton.left
                anchors.rightMargin: 12
                anchors.bottom: confirmButton.bottom
                text: root.abortText
                onMouseUp: {
                    root.close();
                    root.aborted();
                }
            }
            DialogButton {
                objectName: "cancelButton"
                visible: root.cancelText !== ""
                anchors.left: parent.left
                anchors.leftMargin: 12
                anchors.bottom: confirmButton.bottom
                text: root.cancelText
                onMouseUp: {
                    root.close();
                    root.cancelled();
                }
            }
        }
        Rectangle {
            anchors.fill: parent
            color: "transparent"
            border.width: 1
            border.color: Qt.rgba(1, 1, 1, 0.08)
        }
    }
}
