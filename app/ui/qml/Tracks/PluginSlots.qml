pragma ComponentBehavior: Bound

import QtQuick
import "../Controls"
import "../Fonts"

// The four effect slots of one strip, rows of 18 pixels aligned to the bottom of the block. The
// block only forwards gestures as signals; its owner turns them into the project's plugin calls
// with its own track index. The four lists come from the strip's slot adaptor, which the poll
// re-announces 125 times a second: the rows read them with plain bindings.
Item {
    id: root

    required property string trackName
    required property int trackIndex
    required property var pluginReadyList
    required property var pluginNames
    required property var pluginBypassList
    required property var pluginEditorStateList

    signal showPluginSelectionWindow(string slotName, string trackName, var handler)
    signal loadPlugin(int slotIndex, string pluginId)
    signal bypassPlugin(int slotIndex, bool bypass)
    signal unloadPlugin(int slotIndex)
    signal swapPlugins(int srcTrackIndex, int srcSlotIndex, int dstTrackIndex, int dstSlotIndex)
    signal showPluginEditor(int slotIndex)
    signal hidePluginEditor(int slotIndex)

    implicitWidth: 196
    implicitHeight: slotColumn.implicitHeight

    Column {
        id: slotColumn

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        spacing: 2

        Repeater {
            model: 4

            Item {
                id: fxSlot

                required property int index
                readonly property int trackIndex: root.trackIndex
                readonly property int slotIndex: index
                readonly property string pluginName: root.pluginNames[index] ?? ""
                readonly property bool mounted: pluginName !== ""
                readonly property bool loaded: root.pluginReadyList[index] === true
                readonly property bool bypassed: root.pluginBypassList[index] !== false
                readonly property bool editorOpen: root.pluginEditorStateList[index] === true
                readonly property bool active: loaded && !bypassed
                // The picture of the slot button that the platform drags; held here until the drag
                // ends, as the drag reads it through its url.
                property var dragImage: null
                property bool dropHovered: false

                // A drop of another slot's effect: swaps the two. `source` is the dragged slot
                // ({trackIndex, slotIndex}); a drag without one is not a slot's and is refused.
                function dropPlugin(source: var): bool {
                    if (!source || source.trackIndex === undefined || source.slotIndex === undefined)
                        return false;
                    root.swapPlugins(source.trackIndex, source.slotIndex, root.trackIndex, fxSlot.index);
                    return true;
                }

                function pickPlugin() {
                    const slotIndex = fxSlot.index;
                    root.showPluginSelectionWindow(fxButton.text, root.trackName, pluginId => root.loadPlugin(slotIndex, pluginId));
                }

                objectName: "fxSlot" + index
                width: slotColumn.width
                height: 18

                LightButton {
                    id: fxButton

                    objectName: "fxButton"
                    width: 28
                    height: 18
                    text: "FX" + (fxSlot.index + 1)
                    font.pointSize: Fonts.portableFontPointSize(8)
                    highlightColor: "#54cd7a"
                    highlighted: fxSlot.active
                    toolTipText: !fxSlot.mounted ? "" : fxSlot.bypassed ? "Enable Effect" : "Bypass Effect"
                    onClicked: root.bypassPlugin(fxSlot.index, !fxSlot.bypassed)
                }
                LightButton {
                    id: slotButton

                    objectName: "slotButton"
                    anchors.left: fxButton.right
                    anchors.leftMargin: 2
                    anchors.right: fxSlot.mounted ? editorButton.left : parent.right
                    anchors.rightMargin: fxSlot.mounted ? 2 : 0
                    height: 18
                    text: !fxSlot.mounted ? "Empty" : fxSlot.loaded ? fxSlot.pluginName : "(Missing) " + fxSlot.pluginName
                    font.pointSize: Fonts.portableFontPointSize(8)
                    highlightColor: "#e5e4eb"
                    highlighted: fxSlot.active || fxSlot.dropHovered
                    toolTipText: fxSlot.mounted ? "Click to select an effect\nDrag to reorder effects" : "Click to select an effect"
                    Drag.source: fxSlot
                    Drag.dragType: Drag.Automatic
                    Drag.supportedActions: Qt.MoveAction

                    onPressed: {
                        if (!fxSlot.mounted)
                            return;
                        slotButton.toolTip.close();
                        slotButton.grabToImage(result => {
                            fxSlot.dragImage = result;
                            slotButton.Drag.imageSource = result.url;
                        });
                    }
                    onClicked: fxSlot.pickPlugin()

                    // The platform's drag (XDND under X11) of a mounted slot, with the move
                    // action and the hot spot at the press point. It starts once the pointer has
                    // moved past the drag threshold, which takes the press from the button, so a
                    // press without a drag stays a click. Activating an automatic drag returns
                    // when the drag ends (a binding of Drag.active would be re-evaluated inside
                    // it, as the handler lets go of the pointer meanwhile).
                    DragHandler {
                        id: dragHandler

                        target: null
                        enabled: fxSlot.mounted
                        onActiveChanged: {
                            if (!active)
                                return;
                            slotButton.Drag.hotSpot = centroid.pressPosition;
                            slotButton.Drag.active = true;
                            slotButton.Drag.active = false;
                            fxSlot.dragImage = null;
                        }
                    }
                }
                LightButton {
                    id: editorButton

                    objectName: "editorButton"
                    anchors.right: removeButton.left
                    anchors.rightMargin: 2
                    visible: fxSlot.mounted
                    width: 18
                    height: 18
                    text: "E"
                    font.pointSize: Fonts.portableFontPointSize(8)
                    highlightColor: "#50c7e7"
                    highlighted: fxSlot.editorOpen
                    toolTipText: fxSlot.editorOpen ? "Hide Effect Editor" : "Show Effect Editor"
                    onClicked: {
                        if (fxSlot.editorOpen)
                            root.hidePluginEditor(fxSlot.index);
                        else
                            root.showPluginEditor(fxSlot.index);
                    }
                }
                LightButton {
                    id: removeButton

                    objectName: "removeButton"
                    anchors.right: parent.right
                    visible: fxSlot.mounted
                    width: 18
                    height: 18
                    // U+00D7: Roboto has the multiplication sign, not the vector cross product.
                    text: "\u00d7"
                    font.pointSize: Fonts.portableFontPointSize(10)
                    highlightColor: "#ff6e6e"
                    highlighted: true
                    toolTipText: "Remove Effect"
                    onClicked: root.unloadPlugin(fxSlot.index)
                }
                DropArea {
                    objectName: "dropArea"
                    anchors.fill: parent
                    onEntered: drag => {
                        const fromSlot = drag.source && drag.source.slotIndex !== undefined;
                        drag.accepted = fromSlot;
                        fxSlot.dropHovered = fromSlot;
                    }
                    onExited: fxSlot.dropHovered = false
                    onDropped: drop => {
                        fxSlot.dropHovered = false;
                        if (fxSlot.dropPlugin(drop.source))
                            drop.accept(Qt.MoveAction);
                    }
                }
            }
        }
    }
}
