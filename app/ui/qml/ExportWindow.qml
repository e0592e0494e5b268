import QtQuick
import "Controls"
import "Fonts"

// The export's options: the format, the sample rate and the channel count. "Export" hands them
// to the main window, which asks for the file; "Cancel" only hides the window. Created hidden
// with the main window; closing it only hides it.
CustomWindow {
    id: root

    signal startExport(string format, int sampleRate, int channelCount)

    component OptionMenu: DropDownMenu {
        width: parent.width
        height: 28
        labelWidth: 80
    }
    component WindowButton: MirelButton {
        property alias text: label.text

        width: 80
        height: 28

        Text {
            id: label

            anchors.centerIn: parent
            color: "#e5e4eb"
            font.family: Fonts.roboto.font.family
            font.pointSize: Fonts.portableFontPointSize(12)
        }
    }

    width: 360
    height: 230
    minimumWidth: 360
    maximumWidth: 360
    minimumHeight: 230
    maximumHeight: 230
    title: "Export to File"
    visible: false
    color: "#23212b"

    GroupBox {
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: buttons.top
        anchors.margins: 16
        title: "Export Options"
        color: root.color

        Column {
            anchors.fill: parent
            anchors.topMargin: 22
            anchors.leftMargin: 16
            anchors.rightMargin: 16
            spacing: 12

            OptionMenu {
                id: formatMenu

                objectName: "formatMenu"
                labelText: "Format"
                model: ["WAV", "MP3"]
                currentIndex: 1
            }
            OptionMenu {
                id: sampleRateMenu

                objectName: "sampleRateMenu"
                labelText: "Sample Rate"
                model: [44100, 48000]
                currentIndex: 0
            }
            OptionMenu {
                id: channelsMenu

                objectName: "channelsMenu"
                labelText: "Channels"
                model: ["Mono", "Stereo"]
                modelValues: [1, 2]
                currentIndex: 0
            }
        }
    }
    Row {
        id: buttons

        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 16
        spacing: 12

        WindowButton {
            objectName: "cancelButton"
            text: "Cancel"
            onMouseUp: root.hide()
        }
        WindowButton {
            objectName: "exportButton"
            text: "Export"
            backgroundColor: "#329a53"
            onMouseUp: root.startExport(formatMenu.currentValue(), sampleRateMenu.currentValue(), channelsMenu.currentValue())
        }
    }
}
