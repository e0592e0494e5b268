import QtQuick
import QtQuick.Window

// A dialog-type window that Ctrl+W hides.
Window {
    id: root

    flags: Qt.Dialog

    Shortcut {
        sequence: "Ctrl+W"
        onActivated: root.hide()
    }
}
