pragma Singleton

import QtQml

// The "Project" singleton for Quick Test suites: every property, signal and invokable of the
// project view model (with its master strip's four slot lists) under the real names. Properties
// are plain values a test writes; request signals are signals a SignalSpy sees; every invokable
// appends {name, args} to fakeCalls and returns the fake… value the test chose. Nothing else
// happens: a test puts the project in any state it likes (recording and playing at once,
// canPaste while recording). Members named fake… exist only here.
QtObject {
    // --- test-only members ---
    property var fakeCalls: []
    property int fakeLoadResult: 0
    property bool fakeSaveResult: true
    property bool fakeHasUnsavedChanges: false
    property bool fakeOpenUrlResult: true
    property string fakeAppVersion: "1.0.0"
    property string fakeAppBuild: "test"
    property string fakeCopyright: "Copyright"
    property string fakeRecordingDirectory: ""

    function fakeRecord(name, args) {
        fakeCalls = fakeCalls.concat([{ name: name, args: args }]);
    }
    // The argument lists of the calls of one invokable, oldest first.
    function fakeCallsOf(name): var {
        return fakeCalls.filter(call => call.name === name).map(call => call.args);
    }

    // --- properties ---
    property url projectLoadPath: ""
    property int samplesPerSecond: 44100
    property int bufferSize: 256
    property int inputLatencyInSamples: 0
    property int outputLatencyInSamples: 0
    property real playheadPositionInSeconds: 0
    property bool isPlaying: false
    property bool isRecording: false
    property real masterGain: 1
    property int inputChannelCount: 2
    property real inputLevelLeftPeak: 0
    property real inputLevelRightPeak: 0
    property real inputLevelLeftAvg: 0
    property real inputLevelRightAvg: 0
    property int masterOutputChannelCount: 2
    property real masterOutputLevelLeftPeak: 0
    property real masterOutputLevelRightPeak: 0
    property real masterOutputLevelLeftAvg: 0
    property real masterOutputLevelRightAvg: 0
    property real pixelsPerSecond: 24
    property real timelineVisableStart: 0
    property real timelineVisableEnd: 60
    property real projectViewportWidthInSeconds: 60
    property real endOfProjectInSeconds: 65
    property real exportProgress: -1
    property bool canRedo: false
    property bool canUndo: false
    property bool canPaste: false
    property bool hasSelectedClips: false
    property bool hasSelectedChapters: false
    property bool playheadFollowModeOn: false
    property bool selectionRegionOn: false
    property bool isPluginScanInProgress: false
    // The master strip's slots, as an empty strip reads.
    property var fxSlotReadyList: [false, false, false, false]
    property var fxSlotNameList: ["", "", "", ""]
    property var fxSlotBypassList: [true, true, true, true]
    property var fxSlotEditorStateList: [false, false, false, false]

    // --- signals (the properties' change signals come with them) ---
    signal trackOutputChannelsLevelChanged
    signal recordingWillStart
    signal recordingDidStart
    signal recordingWillStop
    signal recordingDidStop
    signal seekToStart
    signal seekToEnd
    signal deleteSelectedChapter
    signal deselectChapter
    signal allClipsSelected
    signal marqueeChanged(int start_index, int end_index, real start_time, real end_time, int selection_style)
    // The offset is in seconds, whatever its name says.
    signal selectedClipsMoved(real offset_in_pixels, int offset_in_index, bool released)
    signal selectedClipsCutAtPlayhead(bool should_selected)
    signal selectionRegionCopied
    signal selectionRegionCut
    signal selectionRegionDeleted
    signal clipsUpdated(var clip_ids)
    signal clipsWillReload(var track_ids)
    signal clipsDidReload(var track_ids)
    signal tracksWillReload
    signal tracksDidReload
    signal chaptersWillReload
    signal chaptersDidReload
    signal importWillStart(int index)
    signal importHasStarted(int index)
    signal audioBufferUpdated(string buffer_id)
    signal indicatorLinePositionUpdated(real position_in_pixels, bool released)
    signal latestAppVersionPrompt(string new_version, string current_version)
    signal errorMessageOccurred(string title, string message)
    signal promptMessageOccurred(int type, string message)
    signal projectFilePathUpdated(string project_file_path)
    signal projectFilePathFailed(string project_file_path)
    signal pluginScanFinished
    signal loadedPluginsChanged
    signal updatePluginSlotState
    signal masterCacheUpdated
    signal pluginSwapped
    signal receivedFileOpenEvent(url project_file_path)

    // --- invokables ---
    function startPlayback() {
        fakeRecord("startPlayback", []);
    }
    function stopPlayback() {
        fakeRecord("stopPlayback", []);
    }
    function importAudioFile(file_url, at_index, at_start_in_sec) {
        fakeRecord("importAudioFile", [file_url, at_index, at_start_in_sec]);
    }
    function getAppVersion(): string {
        fakeRecord("getAppVersion", []);
        return fakeAppVersion;
    }
    function getAppBuild(): string {
        fakeRecord("getAppBuild", []);
        return fakeAppBuild;
    }
    function loadProjectFrom(file_url): int {
        fakeRecord("loadProjectFrom", [file_url]);
        return fakeLoadResult;
    }
    function resetProject() {
        fakeRecord("resetProject", []);
    }
    function saveProjectTo(file_url, update_project_load_path): bool {
        fakeRecord("saveProjectTo", [file_url, update_project_load_path]);
        return fakeSaveResult;
    }
    function cleanupAutoSave() {
        fakeRecord("cleanupAutoSave", []);
    }
    function hasUnsavedChanges(): bool {
        fakeRecord("hasUnsavedChanges", []);
        return fakeHasUnsavedChanges;
    }
    function undo() {
        fakeRecord("undo", []);
    }
    function redo() {
        fakeRecord("redo", []);
    }
    function setMasterGain(gain) {
        fakeRecord("setMasterGain", [gain]);
    }
    function deleteAllSelectedClips() {
        fakeRecord("deleteAllSelectedClips", []);
    }
    function deselectAllClips() {
        fakeRecord("deselectAllClips", []);
    }
    function copySelectedClips() {
        fakeRecord("copySelectedClips", []);
    }
    function cutSelectedClips() {
        fakeRecord("cutSelectedClips", []);
    }
    function pasteSelectedClips() {
        fakeRecord("pasteSelectedClips", []);
    }
    function requestMoveSelectedClips(offset_in_sec, offset_in_index, released) {
        fakeRecord("requestMoveSelectedClips", [offset_in_sec, offset_in_index, released]);
    }
    function togglePlayheadFollowModeOn() {
        fakeRecord("togglePlayheadFollowModeOn", []);
    }
    function turnOffPlayheadFollwModeIfNeeded() {
        fakeRecord("turnOffPlayheadFollwModeIfNeeded", []);
    }
    function startCheckingVersionProcess() {
        fakeRecord("startCheckingVersionProcess", []);
    }
    function ignoreLatestAppVersion() {
        fakeRecord("ignoreLatestAppVersion", []);
    }
    function openUrlInBrowser(url_string): bool {
        fakeRecord("openUrlInBrowser", [url_string]);
        return fakeOpenUrlResult;
    }
    function revealDir(path) {
        fakeRecord("revealDir", [path]);
    }
    function showOpenSourceLicenses() {
        fakeRecord("showOpenSourceLicenses", []);
    }
    function getCopyright(): string {
        fakeRecord("getCopyright", []);
        return fakeCopyright;
    }
    function startRecording() {
        fakeRecord("startRecording", []);
    }
    function stopRecording() {
        fakeRecord("stopRecording", []);
    }
    // Not recorded: the preferences window reads it in a binding, which a recording call would
    // make loop.
    function getRecordingDirectory(): string {
        return fakeRecordingDirectory;
    }
    function exportAudioFile(file_url, format, sample_rate, channel_count) {
        fakeRecord("exportAudioFile", [file_url, format, sample_rate, channel_count]);
    }
    function loadPlugin(plugin_id, track_index, fx_slot_index) {
        fakeRecord("loadPlugin", [plugin_id, track_index, fx_slot_index]);
    }
    function unloadPlugin(track_index, fx_slot_index) {
        fakeRecord("unloadPlugin", [track_index, fx_slot_index]);
    }
    function unloadAllPlugins() {
        fakeRecord("unloadAllPlugins", []);
    }
    function bypassPlugin(track_index, fx_slot_index, bypass) {
        fakeRecord("bypassPlugin", [track_index, fx_slot_index, bypass]);
    }
    function swapPlugins(lhs_track_index, lhs_fx_slot_index, rhs_track_index, rhs_fx_slot_index) {
        fakeRecord("swapPlugins", [lhs_track_index, lhs_fx_slot_index, rhs_track_index, rhs_fx_slot_index]);
    }
    function showPluginEditor(track_index, fx_slot_index) {
        fakeRecord("showPluginEditor", [track_index, fx_slot_index]);
    }
    function hidePluginEditor(track_index, fx_slot_index) {
        fakeRecord("hidePluginEditor", [track_index, fx_slot_index]);
    }
    function scanPlugins() {
        fakeRecord("scanPlugins", []);
    }
    function cancelPluginScan() {
        fakeRecord("cancelPluginScan", []);
    }
    function getMasterTrackId(): int {
        fakeRecord("getMasterTrackId", []);
        return -1;
    }
    function getMasterTrackIndex(): int {
        fakeRecord("getMasterTrackIndex", []);
        return -1;
    }
    // The slot adaptor's notifications: re-announce the slot lists.
    function notifySlotStateChanged() {
        fakeRecord("notifySlotStateChanged", []);
        fxSlotBypassListChanged();
        fxSlotEditorStateListChanged();
    }
    function notifyAllSlotListsChanged() {
        fakeRecord("notifyAllSlotListsChanged", []);
        fxSlotReadyListChanged();
        fxSlotNameListChanged();
        fxSlotBypassListChanged();
        fxSlotEditorStateListChanged();
    }
}
