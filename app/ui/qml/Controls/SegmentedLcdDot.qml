import QtQuick

// The decimal dot of the segmented display, lit or dark.
Image {
    required property bool toggledOn

    // Resolved against this document, wherever it is used.
    source: Qt.resolvedUrl(toggledOn ? "../Images/SegmentedLCD/dot-on@2x.png" : "../Images/SegmentedLCD/dot-off@2x.png")
    sourceSize.width: width * 2
    sourceSize.height: height * 2
    fillMode: Image.PreserveAspectFit
    smooth: true
}
