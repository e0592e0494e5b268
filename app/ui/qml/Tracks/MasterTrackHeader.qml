import QtQuick
import Tarnu.ViewModels
import "../Controls"
import "../Fonts"

// The master output's header: its name, its four effect slots (the project's own slot lists,
// addressed by the master's track index) and its OUT meter on the master gain.
Item {
    id: root

    // The master strip's index in every plugin command (-1). Asked once: it never changes, and
    // an invokable is no property to bind to.
    property int masterTrackIndex: -1

    signal showPluginSelectionWindow(string slotName, string trackName, var handler)

    implicitWidth: 360
    implicitHeight: 150
    Component.onCompleted: masterTrackIndex = Project.getMasterTrackIndex()

    Rectangle {
        objectName: "background"
        anchors.fill: parent
        color: "#23212b"
    }
    Text {
        objectName: "nameLabel"
        x: 20
        y: 24
        text: "Master"
        color: "#e5e4eb"
        font.family: Fonts.roboto.font.family
        font.pointSize: Fonts.portableFontPointSize(14)
    }
    // Placed as in a track header, whose IN meter and middle column take the space at the right.
    PluginSlots {
        objectName: "pluginSlots"
        anchors.left: parent.left
        anchors.leftMargin: 12
        anchors.right: outMeter.left
        anchors.rightMargin: 46 + 47 + 8
        anchors.bottom: parent.bottom
        anchors.bottomMargin: 8
        trackName: "Master"
        trackIndex: root.masterTrackIndex
        pluginReadyList: Project.fxSlotReadyList
        pluginNames: Project.fxSlotNameList
        pluginBypassList: Project.fxSlotBypassList
        pluginEditorStateList: Project.fxSlotEditorStateList
        onShowPluginSelectionWindow: (slotName, trackName, handler) => root.showPluginSelectionWindow(slotName, trackName, handler)
        onLoadPlugin: (slotIndex, pluginId) => Project.loadPlugin(pluginId, root.masterTrackIndex, slotIndex)
        onBypassPlugin: (slotIndex, bypass) => Project.bypassPlugin(root.masterTrackIndex, slotIndex, bypass)
        onUnloadPlugin: slotIndex => Project.unloadPlugin(root.masterTrackIndex, slotIndex)
        onSwapPlugins: (srcTrackIndex, srcSlotIndex, dstTrackIndex, dstSlotIndex) => Project.swapPlugins(srcTrackIndex, srcSlotIndex, dstTrackIndex, dstSlotIndex)
        onShowPluginEditor: slotIndex => Project.showPluginEditor(root.masterTrackIndex, slotIndex)
        onHidePluginEditor: slotIndex => Project.hidePluginEditor(root.masterTrackIndex, slotIndex)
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
        channelCount: Project.masterOutputChannelCount
        leftAvg: Project.masterOutputLevelLeftAvg
        leftPeak: Project.masterOutputLevelLeftPeak
        rightAvg: Project.masterOutputLevelRightAvg
        rightPeak: Project.masterOutputLevelRightPeak
        gain: Project.masterGain
        onGainUpdated: newGain => Project.setMasterGain(newGain)
    }
}
