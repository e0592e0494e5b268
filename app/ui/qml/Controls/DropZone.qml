import QtQuick

// A drop target for exactly one file whose extension is one of fileExtensions (lower case).
DropArea {
    id: root

    required property var fileExtensions

    signal dropAccepted(url fileUrl)

    // The extension comes from the URL's file name (decoded, after the last "/" and then the last
    // "."); the drag's text is the fallback only for a file name without a dot, since file
    // managers need not put a text form in a file drag.
    function acceptsDrag(urls: var, text: string): bool {
        if (!urls || urls.length !== 1)
            return false;
        let path = String(urls[0]);
        const end = path.search(/[?#]/);
        if (end >= 0)
            path = path.substring(0, end);
        let name = path.substring(path.lastIndexOf("/") + 1);
        try {
            name = decodeURIComponent(name);
        } catch (error) {
            return false;
        }
        let dot = name.lastIndexOf(".");
        let extension = "";
        if (dot >= 0) {
            extension = name.substring(dot + 1);
        } else {
            dot = text.lastIndexOf(".");
            if (dot < 0)
                return false;
            extension = text.substring(dot + 1);
        }
        return root.fileExtensions.indexOf(extension.toLowerCase()) >= 0;
    }

    onEntered: function (drag) {
        drag.accepted = root.acceptsDrag(drag.urls, drag.hasText ? drag.text : "");
    }
    onDropped: function (drop) {
        drop.accept();
        root.dropAccepted(drop.urls[0]);
    }
}
