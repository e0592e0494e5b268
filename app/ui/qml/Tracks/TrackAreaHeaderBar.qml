import QtQuick
import "TimelineRules.js" as TimelineRules

// The bar above the rows, 80 high: the chapter strip in its top 39, as wide as the timeline's
// content and moved by the horizontal offset. Transparent: the timeline's background and the
// time ruler show through it.
Item {
    id: root

    required property real offset
    required property real contentWidth
    readonly property alias chapterStrip: chapters

    implicitHeight: TimelineRules.headerBarHeight
    clip: true

    ChapterMarkerArea {
        id: chapters

        objectName: "chapterStrip"
        x: -root.offset
        width: root.contentWidth
        height: TimelineRules.chapterStripHeight
    }
}
