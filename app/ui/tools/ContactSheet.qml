import QtQuick
import QtQuick.Window
import "../qml/Controls"
import "../qml/Icons"
import "../qml/Fonts"

// Every control of Controls/ and Icons/ on the window background, for looking at: the segmented
// display, the meters at three levels, the buttons in their states, a drop-down, a group box,
// separators and borders, a tool tip, the icons at two sizes and the three fonts; a dialog and a
// dialog-type window beside it.
Window {
    id: sheet

    width: 900
    height: 560
    visible: true
    title: "Contact sheet"
    color: "#23212b"

    component Caption: Text {
        color: "#acaab3"
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(10)
    }

    // The segmented display.
    Rectangle {
        x: 20
        y: 20
        width: 330
        height: 48
        color: "#18171c"

        Row {
            x: 8
            y: 8
            spacing: 2

            Repeater {
                model: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, -1]

                SegmentedLcdDigit {
                    required property int modelData

                    width: 16
                    height: 32
                    value: modelData
                }
            }
            SegmentedLcdColon {
                width: 8
                height: 32
                toggledOn: true
            }
            SegmentedLcdColon {
                width: 8
                height: 32
                toggledOn: false
            }
            SegmentedLcdDot {
                width: 8
                height: 32
                toggledOn: true
            }
            SegmentedLcdDot {
                width: 8
                height: 32
                toggledOn: false
            }
        }
    }
    // Meters at 0.5, 0.9 and 0.97, with one channel and with two.
    Row {
        x: 20
        y: 90
        spacing: 8

        Repeater {
            model: [{ level: 0.5, channels: 1 }, { level: 0.9, channels: 1 }, { level: 0.97, channels: 1 },
                { level: 0.5, channels: 2 }, { level: 0.9, channels: 2 }, { level: 0.97, channels: 2 }]

            TrackLevelMeter {
                required property var modelData

                width: 48
                height: 170
                channelCount: modelData.channels
                leftAvg: modelData.level - 0.2
                leftPeak: modelData.level
                rightAvg: modelData.level - 0.3
                rightPeak: modelData.level
                gain: 0.75
                text: "Track " + modelData.channels
            }
        }
    }
    Column {
        x: 380
        y: 20
        spacing: 8

        Repeater {
            model: [{ level: 0.5, channels: 1 }, { level: 0.9, channels: 2 }, { level: 0.97, channels: 2 }]

            HorizontalLevelMeter {
                required property var modelData

                channelCount: modelData.channels
                leftAvg: modelData.level - 0.2
                leftPeak: modelData.level
                rightAvg: modelData.level - 0.3
                rightPeak: modelData.level
                gain: 0.75
            }
        }
    }
    // Buttons: MirelButton normal, active, disabled; LightButton normal, highlighted, disabled.
    Row {
        x: 20
        y: 290
        spacing: 14

        MirelButton {
            PlayIcon {
                x: 12
                y: 8
                width: 12
                height: 12
            }
        }
        MirelButton {
            active: true
            backgroundColor: "#329a53"

            CircleIcon {
                x: 12
                y: 8
                width: 12
                height: 12
            }
        }
        MirelButton {
            disabled: true

            PauseIcon {
                x: 12
                y: 8
                width: 12
                height: 12
            }
        }
        LightButton {
            width: 60
            height: 24
            highlightColor: "#54cd7a"
        }
        LightButton {
            width: 60
            height: 24
            text: "ON"
            highlighted: true
            highlightColor: "#54cd7a"
        }
        LightButton {
            width: 60
            height: 24
            text: "OFF"
            enabled: false
            highlightColor: "#54cd7a"
        }
    }
    DropDownMenu {
        x: 20
        y: 340
        width: 330
        height: 30
        labelText: "Input device"
        labelWidth: 100
        model: ["Built-in Audio Analog Stereo", "USB Microphone"]
        currentIndex: 0
    }
    GroupBox {
        x: 20
        y: 390
        width: 330
        height: 90
        title: "Recording"
        color: "#23212b"

        Caption {
            x: 12
            y: 24
            text: "Separators and borders:"
        }
        Rectangle {
            x: 160
            y: 22
            width: 60
            height: 40
            color: "#18171c"

            DecoratedBorders {}
        }
        Item {
            x: 240
            y: 22
            width: 60
            height: 40

            Separator {
                attachedPosition: Separator.TOP
            }
            Separator {
                attachedPosition: Separator.LEFT
            }
            Separator {
                attachedPosition: Separator.BOTTOM
            }
            Separator {
                attachedPosition: Separator.RIGHT
            }
            TexturedSeparator {
                x: 29
                height: 40
            }
        }
    }
    // A tool tip, shown for good.
    Item {
        x: 600
        y: 90
        width: 60
        height: 20

        BorderedToolTip {
            visible: true
            delay: 0
            timeout: -1
            text: "Play"
            shortcutKey: "Space"
        }
    }
    // The icons at 12 and 24 pixels.
    Row {
        x: 380
        y: 250
        spacing: 12

        Repeater {
            model: [12, 24]

            Row {
                id: icons

                required property int modelData

                spacing: 12

                PlayIcon {
                    width: icons.modelData
                    height: icons.modelData
                }
                PauseIcon {
                    width: icons.modelData
                    height: icons.modelData
                }
                CircleIcon {
                    width: icons.modelData
                    height: icons.modelData
                }
                PlusIcon {
                    width: icons.modelData
                    height: icons.modelData
                }
            }
        }
    }
    // One line in each font.
    Column {
        x: 380
        y: 300
        spacing: 6

        Text {
            text: "Roboto: Chapter 3, take 12 (0:41.250)"
            color: "#e5e4eb"
            font.family: Fonts.roboto.font.family
            font.pointSize: Fonts.portableFontPointSize(14)
        }
        Text {
            text: "Roboto Bold: Unsaved Changes"
            color: "#e5e4eb"
            font.family: Fonts.robotoBold.font.family
            font.bold: true
            font.pointSize: Fonts.portableFontPointSize(14)
        }
        Text {
            text: "Roboto Mono: 00:01:11.110 00:48:00.000"
            color: "#e5e4eb"
            font.family: Fonts.robotoMono.font.family
            font.pointSize: Fonts.portableFontPointSize(14)
        }
    }
    ModalDialog {
        x: sheet.x + sheet.width + 20
        y: sheet.y
        visible: true
        title: "Unsaved Changes"
        message: "The project has changes that were not saved. Save them before closing, or close without saving?"
        confirmText: "Save"
        abortText: "Continue without Saving"
        cancelText: "Cancel"
    }
    CustomWindow {
        x: sheet.x + sheet.width + 20
        y: sheet.y + 240
        width: 420
        height: 160
        visible: true
        title: "Custom window"
        color: "#23212b"

        Caption {
            anchors.centerIn: parent
            text: "A dialog-type window: Ctrl+W hides it."
        }
    }
}
