import QtQuick
import "../Controls"
import "TimeText.js" as TimeText
import Tarnu.ViewModels

// The time display: the playhead as hh:mm:ss.mmm in segmented digits on a sunken dark panel.
// Twelve positions, each showing the character at its place in the text: nine digits 16 wide,
// two colons and a dot 8 wide (always lit), 4 apart, 32 high, 12 from the sides.
Rectangle {
    id: root

    readonly property string text: TimeText.timeText(Project.playheadPositionInSeconds)

    // The digit at `position` of the text (-1, the blank digit, past its end).
    function digitAt(position: int): int {
        const character = root.text.charAt(position);
        return character >= "0" && character <= "9" ? Number(character) : -1;
    }

    component Digit: SegmentedLcdDigit {
        width: 16
        height: 32
    }
    component Colon: SegmentedLcdColon {
        width: 8
        height: 32
        toggledOn: true
    }

    width: 236
    height: 56
    color: "#18171c"

    DecoratedBorders {}
    Row {
        anchors.centerIn: parent
        height: 32
        spacing: 4

        Digit {
            objectName: "position0"
            value: root.digitAt(0)
        }
        Digit {
            objectName: "position1"
            value: root.digitAt(1)
        }
        Colon {
            objectName: "position2"
        }
        Digit {
            objectName: "position3"
            value: root.digitAt(3)
        }
        Digit {
            objectName: "position4"
            value: root.digitAt(4)
        }
        Colon {
            objectName: "position5"
        }
        Digit {
            objectName: "position6"
            value: root.digitAt(6)
        }
        Digit {
            objectName: "position7"
            value: root.digitAt(7)
        }
        SegmentedLcdDot {
            objectName: "position8"
            width: 8
            height: 32
            toggledOn: true
        }
        Digit {
            objectName: "position9"
            value: root.digitAt(9)
        }
        Digit {
            objectName: "position10"
            value: root.digitAt(10)
        }
        Digit {
            objectName: "position11"
            value: root.digitAt(11)
        }
    }
}
