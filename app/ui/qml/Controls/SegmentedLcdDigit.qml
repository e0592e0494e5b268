import QtQuick

// One digit of the segmented display; any value outside 0 to 9 shows the blank digit.
Image {
    required property int value

    // Resolved against this document, wherever the digit is used.
    source: Qt.resolvedUrl("../Images/SegmentedLCD/" + (value >= 0 && value <= 9 ? value : "null") + "@2x.png")
    sourceSize.width: width * 2
    sourceSize.height: height * 2
    fillMode: Image.PreserveAspectFit
    smooth: true
}
