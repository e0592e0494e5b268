pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import "Fonts"
import "Links.js" as Links
import Tarnu.ViewModels
import Tarnu.Views

// The menu bar with every command and its shortcut. Commands that belong to the main window
// are signals; edits go to the project directly. The enabled rules follow the project: what
// edits the document is off while the engine records (and "Export…" while an export runs).
// An item's shortcut works only while the item is enabled.
MenuBar {
    id: root

    readonly property bool recording: Project.isRecording
    readonly property bool hasClipsOrRegion: Project.selectionRegionOn || Project.hasSelectedClips

    signal importAudio
    signal exportAudio
    signal newProject
    signal saveProject
    signal saveProjectAs
    signal loadProject
    signal loadProjectBy(url url)
    signal resetZoomLevel
    signal zoomIn
    signal zoomOut
    signal togglePlayback
    signal toggleRecording
    signal showPreferences
    signal showAbout
    signal selectClipsOnTrackFromPlayhead

    // An item's text with its shortcut at the right, as desktop menus show them.
    component CommandLabel: Item {
        id: commandLabel

        required property string text
        required property string keys
        required property font font
        required property color color

        implicitWidth: label.implicitWidth + (commandLabel.keys === "" ? 0 : keysLabel.implicitWidth + 24)
        implicitHeight: label.implicitHeight

        Text {
            id: label

            anchors.left: parent.left
            anchors.right: keysLabel.left
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            text: commandLabel.text
            font: commandLabel.font
            color: commandLabel.color
            elide: Text.ElideRight
        }
        Text {
            id: keysLabel

            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            text: commandLabel.keys
            font: commandLabel.font
            color: "#acaab3"
        }
    }
    component CommandItem: MenuItem {
        id: item

        contentItem: CommandLabel {
            text: item.text
            keys: item.action && item.action.shortcut ? String(item.action.shortcut) : ""
            font: item.font
            color: item.highlighted ? item.palette.highlightedText : item.palette.windowText
            opacity: item.enabled ? 1 : 0.4
        }
    }
    // The program's dark colours and its font on a menu and its items.
    component ThemedMenu: Menu {
        width: 300
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(13)
        palette.window: "#23212b"
        palette.windowText: "#e5e4eb"
        palette.light: "#33303f"
        palette.midlight: "#3a3747"
        palette.mid: "#18171c"
        palette.dark: "#18171c"
        palette.highlightedText: "#ffffff"
        delegate: Component {
            CommandItem {}
        }
    }

    font.family: Fonts.roboto.font.family
    font.pointSize: Fonts.portableFontPointSize(13)
    palette.button: "#18171c"
    palette.buttonText: "#e5e4eb"
    palette.window: "#23212b"
    palette.windowText: "#e5e4eb"
    palette.light: "#33303f"
    palette.midlight: "#3a3747"
    palette.mid: "#18171c"
    palette.dark: "#18171c"

    ThemedMenu {
        objectName: "fileMenu"
        title: "File"

        Action {
            objectName: "newProjectAction"
            text: "New Project"
            shortcut: "Ctrl+N"
            onTriggered: root.newProject()
        }
        Action {
            objectName: "openAction"
            text: "Open…"
            shortcut: "Ctrl+O"
            onTriggered: root.loadProject()
        }
        ThemedMenu {
            id: recentMenu

            objectName: "recentMenu"
            // Wide enough for a full path in most folders.
            width: 520
            title: "Open Recent"

            Action {
                objectName: "reopenLastAction"
                text: "Reopen Last Project"
                shortcut: "Ctrl+Shift+O"
                enabled: recentItems.count > 0
                onTriggered: root.loadProjectBy(ViewContext.urlFromLocalFile(recentFiles.getFirstEntry()))
            }
            MenuSeparator {}
            // One item per entry, newest first, from the third position on.
            Instantiator {
                id: recentItems

                model: RecentFileListViewModel {
                    id: recentFiles

                    project: Project
                }
                delegate: MenuItem {
                    required property string recent_file

                    objectName: "recentItem"
                    text: recent_file
                    onTriggered: root.loadProjectBy(ViewContext.urlFromLocalFile(recent_file))
                }
                onObjectAdded: function (index, object) {
                    recentMenu.insertItem(index + 2, object as MenuItem);
                }
                onObjectRemoved: function (index, object) {
                    recentMenu.removeItem(object as MenuItem);
                }
            }
            MenuSeparator {}
            Action {
                objectName: "clearRecentAction"
                text: "Clear"
                enabled: recentItems.count > 0
                onTriggered: recentFiles.clearAllEntries()
            }
        }
        MenuSeparator {}
        Action {
            objectName: "saveAction"
            text: "Save"
            shortcut: "Ctrl+S"
            onTriggered: root.saveProject()
        }
        Action {
            objectName: "saveAsAction"
            text: "Save As…"
            shortcut: "Ctrl+Shift+S"
            onTriggered: root.saveProjectAs()
        }
        MenuSeparator {}
        Action {
            objectName: "importAction"
            text: "Import…"
            shortcut: "Ctrl+I"
            enabled: !root.recording
            onTriggered: root.importAudio()
        }
        Action {
            objectName: "exportAction"
            text: "Export…"
            shortcut: "Ctrl+Shift+E"
            enabled: !root.recording && Project.exportProgress < 0
            onTriggered: root.exportAudio()
        }
    }
    ThemedMenu {
        objectName: "editMenu"
        title: "Edit"

        Action {
            objectName: "undoAction"
            text: "Undo"
            shortcut: "Ctrl+Z"
            enabled: Project.canUndo && !root.recording
            onTriggered: Project.undo()
        }
        Action {
            objectName: "redoAction"
            text: "Redo"
            shortcut: "Ctrl+Shift+Z"
            enabled: Project.canRedo && !root.recording
            onTriggered: Project.redo()
        }
        MenuSeparator {}
        Action {
            objectName: "copyAction"
            text: "Copy"
            shortcut: "Ctrl+C"
            enabled: root.hasClipsOrRegion && !root.recording
            onTriggered: {
                if (Project.selectionRegionOn)
                    Project.selectionRegionCopied();
                else
                    Project.copySelectedClips();
            }
        }
        Action {
            objectName: "cutAction"
            text: "Cut"
            shortcut: "Ctrl+X"
            enabled: root.hasClipsOrRegion && !root.recording
            onTriggered: {
                if (Project.selectionRegionOn)
                    Project.selectionRegionCut();
                else
                    Project.cutSelectedClips();
            }
        }
        Action {
            objectName: "pasteAction"
            text: "Paste"
            shortcut: "Ctrl+V"
            enabled: Project.canPaste && !root.recording
            onTriggered: Project.pasteSelectedClips()
        }
        // A selected chapter alone enables it too: selecting a chapter clears the clip selection.
        Action {
            objectName: "deleteAction"
            text: "Delete"
            shortcut: "Backspace"
            enabled: (root.hasClipsOrRegion || Project.hasSelectedChapters) && !root.recording
            onTriggered: {
                if (Project.selectionRegionOn) {
                    Project.selectionRegionDeleted();
                } else {
                    Project.deleteAllSelectedClips();
                    Project.deleteSelectedChapter();
                }
            }
        }
        MenuSeparator {}
        Action {
            objectName: "preferencesAction"
            text: "Prefecences"
            shortcut: "Ctrl+,"
            onTriggered: root.showPreferences()
        }
    }
    ThemedMenu {
        objectName: "clipsMenu"
        title: "Clips"

        Action {
            objectName: "selectAllAction"
            text: "Select All"
            shortcut: "Ctrl+A"
            enabled: !root.recording
            onTriggered: Project.allClipsSelected()
        }
        Action {
            objectName: "selectFromPlayheadAction"
            text: "Select All From Playhead"
            shortcut: "Ctrl+Shift+A"
            enabled: !root.recording
            onTriggered: root.selectClipsOnTrackFromPlayhead()
        }
        MenuSeparator {}
        Action {
            objectName: "splitSelectedAction"
            text: "Split Selected at Playhead"
            shortcut: "Ctrl+T"
            enabled: !root.recording
            onTriggered: Project.selectedClipsCutAtPlayhead(true)
        }
        Action {
            objectName: "splitAllAction"
            text: "Split All at Playhead"
            shortcut: "Ctrl+Shift+T"
            enabled: !root.recording
            onTriggered: Project.selectedClipsCutAtPlayhead(false)
        }
    }
    ThemedMenu {
        objectName: "controlMenu"
        title: "Control"

        Action {
            objectName: "playAction"
            text: Project.isPlaying ? "Stop" : "Play"
            shortcut: "Space"
            onTriggered: root.togglePlayback()
        }
        Action {
            objectName: "recordAction"
            text: Project.isRecording ? "Stop Recording" : "Start Recording"
            shortcut: "Ctrl+r"
            onTriggered: root.toggleRecording()
        }
        MenuSeparator {}
        Action {
            id: seekToStartAction

            objectName: "seekToStartAction"
            text: "Seek to Start"
            shortcut: "Ctrl+Shift+["
            enabled: !root.recording
            onTriggered: Project.seekToStart()
        }
        Action {
            id: seekToEndAction

            objectName: "seekToEndAction"
            text: "Seek to End"
            shortcut: "Ctrl+Shift+]"
            enabled: !root.recording
            onTriggered: Project.seekToEnd()
        }
    }
    ThemedMenu {
        objectName: "viewMenu"
        title: "View"

        Action {
            objectName: "zoomInAction"
            text: "Zoom In"
            shortcut: "Ctrl+="
            onTriggered: root.zoomIn()
        }
        Action {
            objectName: "zoomOutAction"
            text: "Zoom Out"
            shortcut: "Ctrl+-"
            onTriggered: root.zoomOut()
        }
        Action {
            objectName: "defaultZoomAction"
            text: "Default Zoom Level"
            shortcut: "Ctrl+0"
            onTriggered: root.resetZoomLevel()
        }
    }
    ThemedMenu {
        objectName: "helpMenu"
        title: "Help"

        Action {
            objectName: "aboutAction"
            text: "About"
            onTriggered: root.showAbout()
        }
        MenuSeparator {}
        Action {
            objectName: "communityAction"
            text: Links.communityText
            onTriggered: Project.openUrlInBrowser(Links.communityPage)
        }
        Action {
            objectName: "feedbackAction"
            text: Links.feedbackText
            onTriggered: Project.openUrlInBrowser(Links.feedbackPage)
        }
    }

    // With Shift held, X11 reports the braces on US layouts, where "Ctrl+Shift+[" may not match.
    Shortcut {
        sequence: "Ctrl+{"
        enabled: seekToStartAction.enabled
        onActivated: seekToStartAction.trigger()
    }
    Shortcut {
        sequence: "Ctrl+}"
        enabled: seekToEndAction.enabled
        onActivated: seekToEndAction.trigger()
    }
}
