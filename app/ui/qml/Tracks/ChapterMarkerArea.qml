pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tarnu.ViewModels 1.0
import Tarnu.Views 1.0
import "../Controls"
import "../Fonts"

// The chapter strip above the tracks: one flag per chapter at its start (x = time × pixels per
// second). Ctrl+Click or the strip's menu adds a chapter, a plain click deselects; a flag is
// selected by a press, moved by a drag (the hidden marker follows the pointer, the flag the
// marker, the tracks' guide line the flag), renamed in place (committed by Enter only) and
// deleted from its menu, by an empty title or through the project's deleteSelectedChapter. It
// stays usable while recording. Transparent and clipped; its parent sizes it to the timeline's
// content.
Item {
    id: root

    readonly property real pixelsPerSecond: Project.pixelsPerSecond
    readonly property string toolTipText: "The Chapter Track\nAdd chapters by [" + ViewContext.platformSpecificKeyName("Ctrl") + "+Click]."

    // The chapter of a flag.
    function chapterOf(flag: var): var {
        return flag !== null ? flag.chapter : null;
    }

    implicitHeight: 39
    clip: true

    ChapterListViewModel {
        id: chapters

        objectName: "chapters"
        project: Project
    }

    Connections {
        target: Project

        function onDeselectChapter() {
            chapters.deselectChapter();
        }
        // Ids first: a deletion rebuilds the rows and their flags.
        function onDeleteSelectedChapter() {
            const selected = [];
            for (let i = 0; i < flags.count; ++i) {
                const chapter = root.chapterOf(flags.itemAt(i));
                if (chapter !== null && chapter.isSelected)
                    selected.push(chapter.chapterId);
            }
            for (const chapterId of selected)
                chapters.deleteChapter(chapterId);
        }
    }

    // The strip's own gestures, under the flags.
    MouseArea {
        id: stripArea

        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        hoverEnabled: true

        // Any movement hides the tool tip; it shows again once the pointer rests.
        function restartToolTip(x: real, y: real) {
            toolTip.close();
            toolTip.x = x;
            toolTip.y = y;
            toolTip.open();
        }

        onPressed: function (mouse) {
            root.forceActiveFocus();
            toolTip.close();
        }
        onClicked: function (mouse) {
            if (mouse.button === Qt.RightButton) {
                stripMenu.pointerX = mouse.x;
                stripMenu.popup();
            } else if (mouse.modifiers & Qt.ControlModifier) {
                chapters.addChapterAt(mouse.x / root.pixelsPerSecond);
            } else {
                chapters.deselectChapter();
            }
        }
        onPositionChanged: function (mouse) {
            if (!pressed)
                restartToolTip(mouse.x, mouse.y);
        }
        onExited: toolTip.close()
    }

    // Moved by a flag's drag; the dragged flag sits where it is.
    Item {
        id: dragMarker

        width: 1
        height: 1
        anchors.verticalCenter: parent.verticalCenter
        visible: false
    }

    Repeater {
        id: flags

        model: chapters
        delegate: Item {
            id: flag

            required property var chapter
            // Between a left press and its release: the flag follows the drag marker.
            property bool held: false
            property bool renaming: false
            readonly property color labelColor: chapter.isSelected ? "#329a53" : "#5063e7"
            readonly property color outlineColor: Qt.rgba(1, 1, 1, 0.08)

            // The title takes the keyboard focus, all of it selected.
            function startRenaming() {
                renaming = true;
                title.forceActiveFocus();
            }
            // Ends the editing without storing anything: the stored title comes back.
            function finishRenaming() {
                renaming = false;
                title.deselect();
                title.focus = false;
                title.text = Qt.binding(() => flag.chapter.title);
            }
            function commitTitle() {
                const text = title.text;
                const chapterId = chapter.chapterId;
                const stored = chapter.title;
                const item = chapter;
                finishRenaming();
                if (text.trim() === "")
                    chapters.deleteChapter(chapterId);
                else if (text !== stored)
                    item.changeTitle(text);
            }

            objectName: "chapterFlag"
            x: held ? dragMarker.x : root.pixelsPerSecond * chapter.startAt
            y: 5
            z: chapter.isSelected ? 1 : 0
            width: 10 + title.contentWidth + 27
            height: root.height - 5 - 3

            onXChanged: {
                if (held && flagArea.drag.active)
                    Project.indicatorLinePositionUpdated(x, false);
            }

            Rectangle {
                id: label

                width: flag.width - 16
                height: flag.height
                color: flag.labelColor

                Rectangle {
                    width: parent.width
                    height: 1
                    color: flag.outlineColor
                }
                Rectangle {
                    width: parent.width
                    height: 1
                    anchors.bottom: parent.bottom
                    color: flag.outlineColor
                }
                Rectangle {
                    width: 1
                    height: parent.height
                    color: flag.outlineColor
                }
            }

            // The point: from the label box's right corners to the middle of its own right edge.
            Canvas {
                id: point

                x: label.width
                width: 16
                height: flag.height

                onWidthChanged: requestPaint()
                onHeightChanged: requestPaint()
                onPaint: {
                    const context = getContext("2d");
                    context.reset();
                    context.beginPath();
                    context.moveTo(0, 0);
                    context.lineTo(width, height / 2);
                    context.lineTo(0, height);
                    context.closePath();
                    context.fillStyle = flag.labelColor;
                    context.fill();
                    context.beginPath();
                    context.moveTo(0, 0.5);
                    context.lineTo(width - 0.5, height / 2);
                    context.lineTo(0, height - 0.5);
                    context.lineWidth = 1;
                    context.strokeStyle = flag.outlineColor;
                    context.stroke();
                }

                Connections {
                    target: flag

                    function onLabelColorChanged() {
                        point.requestPaint();
                    }
                }
            }

            MouseArea {
                id: flagArea

                anchors.fill: parent
                acceptedButtons: Qt.LeftButton | Qt.RightButton
                drag.target: dragMarker
                drag.axis: Drag.XAxis
                drag.minimumX: 0
                drag.threshold: 0
                // The marker follows the pointer from the press on, not from where a drag began.
                drag.smoothed: false

                onPressed: function (mouse) {
                    root.forceActiveFocus();
                    toolTip.close();
                    if (mouse.button === Qt.RightButton) {
                        mouse.accepted = true;
                        return;
                    }
                    dragMarker.x = flag.x;
                    flag.held = true;
                    chapters.selectChapter(flag.chapter.chapterId);
                }
                onPressAndHold: function (mouse) {
                    if (mouse.button === Qt.LeftButton && !drag.active)
                        Project.indicatorLinePositionUpdated(flag.x, false);
                }
                onReleased: function (mouse) {
                    if (mouse.button !== Qt.LeftButton || !flag.held)
                        return;
                    // A release without a drag leaves the start exactly as it was.
                    const moved = dragMarker.x !== root.pixelsPerSecond * flag.chapter.startAt;
                    const position = moved ? dragMarker.x / root.pixelsPerSecond : flag.chapter.startAt;
                    const chapterId = flag.chapter.chapterId;
                    flag.held = false;
                    chapters.shiftChapter(chapterId, position);
                    Project.indicatorLinePositionUpdated(flag.x, true);
                }
                onCanceled: flag.held = false
                onClicked: function (mouse) {
                    if (mouse.button === Qt.RightButton) {
                        flagMenu.flag = flag;
                        flagMenu.popup();
                    }
                }
                onDoubleClicked: function (mouse) {
                    if (mouse.button === Qt.LeftButton)
                        flag.startRenaming();
                }
            }

            TextInput {
                id: title

                objectName: "chapterTitle"
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                enabled: flag.renaming
                text: flag.chapter.title
                color: "white"
                selectionColor: "#54cd7a"
                selectByMouse: true
                font.family: Fonts.robotoBold.font.family
                font.bold: true
                font.pointSize: Fonts.portableFontPointSize(12)

                onActiveFocusChanged: {
                    if (activeFocus)
                        selectAll();
                    else if (flag.renaming)
                        flag.finishRenaming();
                }
                // Enter (and Return) only: losing the focus cancels.
                onAccepted: flag.commitTitle()
                Keys.onEscapePressed: flag.finishRenaming()
            }
        }
    }

    Menu {
        id: stripMenu

        objectName: "stripMenu"
        property real pointerX: 0

        MenuItem {
            objectName: "addChapterItem"
            text: "Add Chapter"
            onTriggered: chapters.addChapterAt(stripMenu.pointerX / root.pixelsPerSecond)
        }
    }

    Menu {
        id: flagMenu

        objectName: "flagMenu"
        property var flag: null
        property bool renameWhenClosed: false

        // After the menu has given the focus back, or the title would lose it at once.
        onClosed: {
            if (renameWhenClosed) {
                renameWhenClosed = false;
                flag.startRenaming();
            }
        }

        MenuItem {
            objectName: "renameChapterItem"
            text: "Rename Chapter"
            onTriggered: flagMenu.renameWhenClosed = true
        }
        MenuSeparator {}
        MenuItem {
            objectName: "deleteChapterItem"
            text: "Delete Chapter"
            onTriggered: chapters.deleteChapter(flagMenu.flag.chapter.chapterId)
        }
    }

    BorderedToolTip {
        id: toolTip

        objectName: "toolTip"
        text: root.toolTipText
    }
}
