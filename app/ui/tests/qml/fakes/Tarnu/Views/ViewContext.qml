pragma Singleton

import QtQml

// The "ViewContext" singleton for Quick Test suites, computing what the real one computes on
// this platform: the portable point size, the key name, file names of paths and URLs, and the
// URL of a local path.
QtObject {
    function portableFontPointSize(desiredPointSize): real {
        return desiredPointSize * 0.75;
    }
    function platformSpecificKeyName(key): string {
        return key;
    }
    // A string is a path as written; a URL counts by its local path ("" for a URL that is no
    // local file).
    function fakeFileName(pathOrUrl): string {
        let path = String(pathOrUrl);
        if (typeof pathOrUrl !== "string") {
            if (!path.startsWith("file:"))
                return "";
            path = decodeURIComponent(path.replace(/^file:(\/\/[^/]*)?/, ""));
        }
        return path.substring(path.lastIndexOf("/") + 1);
    }
    // Without the last suffix.
    function getFileName(file_path): string {
        const name = fakeFileName(file_path);
        const dot = name.lastIndexOf(".");
        return dot >= 0 ? name.substring(0, dot) : name;
    }
    function getFileNameWithExtension(file_path): string {
        return fakeFileName(file_path);
    }
    // A URL value, as the real one returns ("#", "?" and "%" stay part of the name).
    function urlFromLocalFile(path) {
        return Qt.resolvedUrl("file://" + String(path).replace(/%/g, "%25").replace(/#/g, "%23").replace(/\?/g, "%3F"));
    }
}
