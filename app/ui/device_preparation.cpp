/*
 * Wires device start-up to the project view model. Both prepareForDevice and the device audio
 * callback build their engine binding with the same hook, which forwards the prepared latencies to
 * ProjectViewModel::onDevicePrepared. That method then sends the document's state again in a fixed
 * order: latencies, master gain, per-track gains, playhead (only while the engine is idle) and the
 * whole plugin slot table. Track gains and slot rows are read from the project controller by
 * position and capped at what the engine and the ledger can hold.
 */
#include "device_preparation.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "engine_device_binding.h"
#include "plugin_instance_registry.h"
#include "project_view_model.h"

namespace morvish::tarnu {

namespace {
// The hook captures the view model by reference, so every callable built from it must not outlive
// viewModel.
EnginePreparedFn preparedHook(ProjectViewModel& viewModel) {
  return [&viewModel](int input, int output) { viewModel.onDevicePrepared(input, output); };
}
}  // namespace

void prepareForDevice(EngineHandle* engine, ProjectViewModel& viewModel, PluginInstanceRegistry& registry,
                      double sampleRate, int bufferSize, int numInputChannels, int numOutputChannels,
                      int inputLatency, int outputLatency) {
  // The callables are built again on each call and dropped after aboutToStart; only the prepared
  // hook reaches back into the view model.
  EngineDeviceCallables callables = MakeEngineDeviceCallables(engine, registry, preparedHook(viewModel));
  callables.aboutToStart(sampleRate, bufferSize, numInputChannels, numOutputChannels, inputLatency, outputLatency);
}

AudioCallback makeDeviceAudioCallback(EngineHandle* engine, ProjectViewModel& viewModel,
                                      PluginInstanceRegistry& registry) {
  return MakeEngineAudioCallback(engine, registry, preparedHook(viewModel));
}

// The engine takes gains, seeks and slot commands only once prepared, and a first preparation
// carries nothing over: everything the document says is sent again here.
void ProjectViewModel::onDevicePrepared(int inputLatency, int outputLatency) {
  setInputLatencyInSamples(inputLatency);
  setOutputLatencyInSamples(outputLatency);
  engine_set_master_gain(engine_, static_cast<float>(project_master_gain(controller_)));
  pushTrackGainsToEngine();
  // A seek while the engine plays or records would move the running transport, so the playhead is
  // restored only when both are off.
  if (!engine_is_playing(engine_) && !engine_is_recording(engine_))
    engine_seek(engine_, project_playhead_position(controller_));
  // The slot table goes last, after the engine has taken the latencies, gains and playhead.
  pushSlotTableToEngine();
}

std::vector<TrackGainSettings> ProjectViewModel::readTrackGainSettings() const {
  // Tracks past the engine's maximum are neither read nor sent; e.g. 20 project tracks against a
  // limit of 16 give 16 entries.
  const std::size_t count = std::min(project_track_count(controller_), engine_max_track_count());
  std::vector<TrackGainSettings> tracks(count);
  for (std::size_t position = 0; position < count; ++position) {
    const std::int64_t id = project_track_id_at(controller_, position);
    // A negative id leaves that entry value-initialised rather than shifting later tracks down, so
    // the vector index stays equal to the track position.
    if (id < 0) continue;
    const auto track = static_cast<std::uint64_t>(id);
    tracks[position] = {project_track_is_solo(controller_, track), project_track_is_mute(controller_, track),
                        project_track_is_armed(controller_, track), project_track_output_gain(controller_, track),
                        project_track_input_gain(controller_, track)};
  }
  return tracks;
}

void ProjectViewModel::pushTrackGainsToEngine() {
  // ComputeEngineTrackGains turns solo, mute, arm and the two gains into one output gain per
  // position and at most one input gain; when it yields no input gain, none is sent.
  const EngineTrackGains gains = ComputeEngineTrackGains(readTrackGainSettings());
  for (std::size_t position = 0; position < gains.outputGains.size(); ++position)
    engine_set_track_output_gain(engine_, position, gains.outputGains[position]);
  if (gains.inputGain) engine_set_input_gain(engine_, *gains.inputGain);
}

void ProjectViewModel::pushSlotTableToEngine() {
  EngineSlotLedger::Table table{};
  // Positions beyond the ledger's track rows are not read and keep empty entries in the table.
  const std::size_t rows = std::min<std::size_t>(project_track_count(controller_), EngineSlotLedger::kTrackRows);
  const auto fillRow = [&](std::int64_t trackId, int position) {
    for (int slot = 0; slot < PLUGIN_SLOTS_PER_STRIP; ++slot) {
      const std::int64_t slotId = project_plugin_slot_id_at(controller_, trackId, slot);
      // A slot with a negative id, or one whose instance the registry lacks or holds as null,
      // stays empty in the table and so counts as unmounted when it is pushed.
      if (slotId < 0) continue;
      const auto& instances = registry_->GetInstanceMap();
      const auto found = instances.find(static_cast<std::uint64_t>(slotId));
      if (found == instances.end() || found->second == nullptr) continue;
      table[static_cast<std::size_t>(EngineSlotLedger::TableIndex(position, slot))] = {
          found->second, project_plugin_slot_is_bypassed(controller_, static_cast<std::uint64_t>(slotId))};
    }
  };
  for (std::size_t position = 0; position < rows; ++position) {
    const std::int64_t trackId = project_track_id_at(controller_, position);
    if (trackId >= 0) fillRow(trackId, static_cast<int>(position));
  }
  // The master row is filled last, from the id trackId() returns, at kMasterPosition.
  fillRow(trackId(), EngineSlotLedger::kMasterPosition);
  slot_ledger_.pushTable(table);
}

}  // namespace morvish::tarnu
