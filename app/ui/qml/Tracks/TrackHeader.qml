pragma ComponentBehavior: Bound

import QtQuick
import QtQuick.Controls
import Tarnu.ViewModels
import "../Controls"
import "../Fonts"

// The header of one track in the left column of the track area: the name (renamed in place),
// the four effect slots, the IN and OUT meters with their faders, and SOLO, MUTE and ARM. Track
// edits leave as signals, which the header list turns into the track list's calls; the faders
// and the plugin commands go straight to the track and the project.
Item {
    id: root

    required property var track
    required property int index
    property bool isLastItem: false
    property bool isTrackListFull: false
    // Whether the name field is open for editing.
    property bool renaming: false
    // The input levels reach the IN meter while the track is armed and the project records or
    // stands still; during playback the meter drops to zero.
    readonly property bool showsInput: track.isArmedForRecording && (Project.isRecording || !Project.isPlaying)

    signal selected(int trackId)
    signal inserted(int index)
    signal deleted(int index)
    signal swapped(int toIndex)
    signal armedForRecording(int trackId)
    signal toggleMute(int trackId)
    signal toggleSolo(int trackId)
    signal allClipsSelected(int index, real fromSecond)
    signal nameChanged(int trackId, string name)
    signal showPluginSelectionWindow(string slotName, string trackName, var handler)

    function startRenaming() {
        root.renaming = true;
        nameField.forceActiveFocus();
    }

    // Ends the editing. A committed name is trimmed and sent when it differs from the stored
    // one; a blank one is not sent, and the field says "Untitled Track" instead.
    function finishRenaming(commit: bool) {
        if (!root.renaming)
            return;
        const typed = nameField.text.trim();
        let shown = root.track.name;
        if (commit && typed !== root.track.name) {
            shown = typed === "" ? "Untitled Track" : typed;
            if (typed !== "")
                root.nameChanged(root.track.trackId, typed);
        }
        root.renaming = false;
        nameField.focus = false;
        nameField.deselect();
        nameField.text = shown;
    }

    implicitWidth: 360
    implicitHeight: 150

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: root.track.isSelected ? "#312f3d" : "#23212b"
    }
    MouseArea {
        objectName: "headerArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: mouse => {
            root.forceActiveFocus();
            root.selected(root.track.trackId);
            if (mouse.button === Qt.RightButton)
                headerMenu.popup();
        }
        onDoubleClicked: mouse => {
            if (mouse.button === Qt.LeftButton)
                root.startRenaming();
        }
    }
    Rectangle {
        objectName: "nameFrame"
        x: 10
        y: 16
        width: inMeter.x - 8 - x
        height: 26
        color: root.renaming ? "#23212b" : "transparent"

        DecoratedBorders {
            visible: root.renaming
        }
        TextInput {
            id: nameField

            objectName: "nameField"
            anchors.fill: parent
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            verticalAlignment: TextInput.AlignVCenter
            enabled: root.renaming
            // A long name shows its beginning, clipped, until it is edited.
            autoScroll: root.renaming
            clip: true
            color: "#e5e4eb"
            selectionColor: "#54cd7a"
            selectByMouse: true
            font.family: Fonts.roboto.font.family
            font.pointSize: Fonts.portableFontPointSize(14)
            // Set, not bound: typing replaces the text, and after an edit the field may show
            // "Untitled Track" over an unchanged stored name.
            Component.onCompleted: text = root.track.name
            onActiveFocusChanged: {
                if (activeFocus)
                    selectAll();
            }
            // Enter, and the focus leaving (another click, another window), commit.
            onEditingFinished: root.finishRenaming(true)
            Keys.onEscapePressed: root.finishRenaming(false)
        }
        Connections {
            target: root.track
            function onNameChanged() {
                if (!root.renaming)
                    nameField.text = root.track.name;
            }
        }
    }
    PluginSlots {
        objectName: "pluginSlots"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: inMeter.left
        anchors.rightMargin: 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        trackName: root.track.name
        trackIndex: root.index
        pluginReadyList: root.track.fxSlotReadyList
        pluginNames: root.track.fxSlotNameList
        pluginBypassList: root.track.fxSlotBypassList
        pluginEditorStateList: root.track.fxSlotEditorStateList
        onShowPluginSelectionWindow: (slotName, trackName, handler) => root.showPluginSelectionWindow(slotName, trackName, handler)
        onLoadPlugin: (slotIndex, pluginId) => Project.loadPlugin(pluginId, root.index, slotIndex)
        onBypassPlugin: (slotIndex, bypass) => Project.bypassPlugin(root.index, slotIndex, bypass)
        onUnloadPlugin: slotIndex => Project.unloadPlugin(root.index, slotIndex)
        onSwapPlugins: (srcTrackIndex, srcSlotIndex, dstTrackIndex, dstSlotIndex) => Project.swapPlugins(srcTrackIndex, srcSlotIndex, dstTrackIndex, dstSlotIndex)
        onShowPluginEditor: slotIndex => Project.showPluginEditor(root.index, slotIndex)
        onHidePluginEditor: slotIndex => Project.hidePluginEditor(root.index, slotIndex)
    }
    TrackLevelMeter {
        id: inMeter

        objectName: "inMeter"
        anchors.right: middleColumn.left
        anchors.top: parent.top
        anchors.topMargin: 4
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        width: 47
        text: "IN"
        channelCount: Project.inputChannelCount
        leftAvg: root.showsInput ? Project.inputLevelLeftAvg : 0
        leftPeak: root.showsInput ? Project.inputLevelLeftPeak : 0
        rightAvg: root.showsInput ? Project.inputLevelRightAvg : 0
        rightPeak: root.showsInput ? Project.inputLevelRightPeak : 0
        gain: root.track.inputGain
        onGainUpdated: newGain => root.track.setInputGain(newGain)
    }
    Item {
        id: middleColumn

        objectName: "middleColumn"
        anchors.right: outMeter.left
        anchors.top: parent.top
        anchors.topMargin: 4
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        width: 46

        LightButton {
            id: soloButton

            objectName: "soloButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            width: 38
            height: 24
            text: "SOLO"
            font.pointSize: Fonts.portableFontPointSize(10)
            highlightColor: "#50c7e7"
            highlighted: root.track.isSolo
            toolTipText: (root.track.isSolo ? "Unsolo Track" : "Solo Track") + "\nIf any tracks are solo, then all non-solo tracks will be silent during playback."
            onClicked: root.toggleSolo(root.track.trackId)
        }
        LightButton {
            id: muteButton

            objectName: "muteButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: soloButton.bottom
            anchors.topMargin: 4
            width: 38
            height: 24
            text: "MUTE"
            font.pointSize: Fonts.portableFontPointSize(10)
            highlightColor: "#ffdd5c"
            highlighted: root.track.isMute
            toolTipText: (root.track.isMute ? "Unmute Track" : "Mute Track") + "\nA muted track will be silent during playback."
            onClicked: root.toggleMute(root.track.trackId)
        }
        MirelButton {
            id: armButton

            objectName: "armButton"
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 4
            width: 38
            height: 22
            active: root.track.isArmedForRecording
            backgroundColor: active ? "#e85858" : "#33303f"
            toolTipText: "Arm Track for Recording\nWhen armed, all new recordings are added to this track."
            onMouseUp: {
                root.armedForRecording(root.track.trackId);
                root.selected(root.track.trackId);
            }

            Text {
                anchors.centerIn: parent
                text: "ARM"
                color: Qt.rgba(1, 1, 1, 0.8)
                font.family: Fonts.roboto.font.family
                font.pointSize: Fonts.portableFontPointSize(10)
            }
        }
        // Short light lines from each button to the column's edges.
        Repeater {
            model: [soloButton, muteButton, armButton]

            Item {
                id: joint

                required property Item modelData

                y: Math.round(joint.modelData.y + joint.modelData.height / 2)
                width: middleColumn.width
                height: 1

                Rectangle {
                    width: joint.modelData.x
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.08)
                }
                Rectangle {
                    x: joint.modelData.x + joint.modelData.width
                    width: middleColumn.width - x
                    height: 1
                    color: Qt.rgba(1, 1, 1, 0.08)
                }
            }
        }
    }
    TrackLevelMeter {
        id: outMeter

        objectName: "outMeter"
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.top: parent.top
        anchors.topMargin: 4
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 4
        width: 47
        text: "OUT"
        channelCount: root.track.outputChannelCount
        leftAvg: root.track.outputLevelLeftAvg
        leftPeak: root.track.outputLevelLeftPeak
        rightAvg: root.track.outputLevelRightAvg
        rightPeak: root.track.outputLevelRightPeak
        gain: root.track.outputGain
        onGainUpdated: newGain => root.track.setOutputGain(newGain)
    }
    Rectangle {
        objectName: "bottomLine"
        anchors.bottom: parent.bottom
        width: parent.width
        height: 1
        color: root.isLastItem ? Qt.rgba(1, 1, 1, 0.08) : Qt.rgba(0, 0, 0, 0.48)
    }
    Menu {
        id: headerMenu

        objectName: "headerMenu"
        enabled: !Project.isRecording

        MenuItem {
            objectName: "selectAllClipsItem"
            text: "Select All Clips"
            onTriggered: root.allClipsSelected(root.index, 0)
        }
        MenuItem {
            objectName: "selectClipsFromPlayheadItem"
            text: "Select Clips From Playhead"
            onTriggered: root.allClipsSelected(root.index, Project.playheadPositionInSeconds)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "renameTrackItem"
            text: "Rename Track"
            onTriggered: root.startRenaming()
        }
        MenuSeparator {}
        MenuItem {
            objectName: "moveTrackUpItem"
            text: "Move Track Up"
            enabled: root.index > 0
            onTriggered: root.swapped(root.index - 1)
        }
        MenuItem {
            objectName: "moveTrackDownItem"
            text: "Move Track Down"
            enabled: !root.isLastItem
            onTriggered: root.swapped(root.index + 1)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "insertTrackAboveItem"
            text: "Insert Track Above"
            enabled: !root.isTrackListFull
            onTriggered: root.inserted(root.index)
        }
        MenuItem {
            objectName: "insertTrackBelowItem"
            text: "Insert Track Below"
            enabled: !root.isTrackListFull
            onTriggered: root.inserted(root.index + 1)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "deleteTrackItem"
            text: "Delete Track"
            onTriggered: root.deleted(root.index)
        }
    }
}
