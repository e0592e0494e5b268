pragma Singleton

import QtQuick

// The three fonts of the program, loaded from beside this document (the resource tree, or its
// copy in the build folder under qmltestrunner), and the one rule for turning a design size into
// a point size.
QtObject {
    readonly property FontLoader roboto: FontLoader {
        source: "Roboto-Regular.ttf"
    }
    readonly property FontLoader robotoBold: FontLoader {
        source: "Roboto-Bold.ttf"
    }
    readonly property FontLoader robotoMono: FontLoader {
        source: "RobotoMono-Regular.ttf"
    }

    // The design's sizes are pixels on a 96-dpi desktop, where a point is 4/3 of a pixel: Windows
    // and Linux (Qt reports 96 logical dpi there, offscreen and on X11 alike). Elsewhere a point
    // already is a pixel.
    function portableFontPointSize(pointSize: real): real {
        return Qt.platform.os === "windows" || Qt.platform.os === "linux" ? pointSize * 0.75 : pointSize;
    }
}
