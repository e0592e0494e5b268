/*
 * Builds the real components for the UI tests and drives them from the test thread. The
 * constructor makes the catalog, registry, engine, controller and view model in that order, and
 * the view model takes pointers to the four made before it. The destructor releases them in
 * reverse. render feeds engine_process block by block, and pumpUntil wraps PumpUntil with one
 * view-model tick per round. installEffect and makeLargeProject build project content directly
 * through the controller, catalog, registry and slot ledger.
 */
#include "core_fixture.h"

#include <QDir>
#include <QStandardPaths>

#include <algorithm>
#include <chrono>
#include <string>

#include "corvane/testing/wav_writer.h"
#include "device_preparation.h"
#include "plugin_catalog.h"
#include "plugin_instance_registry.h"
#include "project_view_model.h"

namespace morvish::tarnu::testing {

QString CoreFixture::dataFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation); }

CoreFixture::CoreFixture(bool keepDataFolder, QObject* application) {
  const QString folder = dataFolder();
  // Unless kept, the folder is removed so the catalog's known_plugins.xml starts absent; mkpath
  // recreates the folder in both cases before the catalog is given a path in it.
  if (!keepDataFolder) QDir(folder).removeRecursively();
  QDir().mkpath(folder);
  catalog_ = std::make_unique<PluginCatalog>((folder + "/known_plugins.xml").toStdString());
  registry_ = std::make_unique<PluginInstanceRegistry>();
  engine_.reset(engine_new());
  controller_.reset(project_new());
  view_model_ = std::make_unique<ProjectViewModel>(application, controller_.get(), engine_.get(), catalog_.get(),
                                                   registry_.get());
}

// Reverse of construction: the view model goes first because it holds pointers to the controller,
// engine, catalog and registry.
CoreFixture::~CoreFixture() {
  view_model_.reset();
  controller_.reset();
  engine_.reset();
  registry_.reset();
  catalog_.reset();
}

void CoreFixture::prepareForDevice() {
  morvish::tarnu::prepareForDevice(engine(), viewModel(), registry(), kSampleRate, kBlockFrames, 2, 2, 0, 0);
}

CoreFixture::Stereo CoreFixture::render(std::size_t frames, const InputFunction& input) {
  Stereo out;
  out[0].assign(frames, 0.0f);
  out[1].assign(frames, 0.0f);
  // The input buffers hold one block and are refilled each round, while outputs are written
  // straight into `out` at offset `done`.
  std::array<std::vector<float>, 2> in{std::vector<float>(kBlockFrames), std::vector<float>(kBlockFrames)};
  for (std::size_t done = 0; done < frames;) {
    // The last block may be short: 600 frames run as calls of 256, 256 and 88.
    const std::size_t n = std::min<std::size_t>(kBlockFrames, frames - done);
    for (int channel = 0; channel < 2; ++channel)
      for (std::size_t i = 0; i < n; ++i) in[channel][i] = input ? input(done + i, channel) : 0.0f;
    const float* inputs[2] = {in[0].data(), in[1].data()};
    float* outputs[2] = {out[0].data() + done, out[1].data() + done};
    engine_process(engine(), inputs, 2, outputs, 2, n);
    done += n;
  }
  return out;
}

bool CoreFixture::pumpUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout,
                            const std::function<void()>& step) {
  return PumpUntil(
      [&] {
        // The tick comes before the step and the predicate, so the predicate sees the view model
        // after this round's poll.
        viewModel().tick();
        if (step) step();
        return predicate();
      },
      timeout);
}

InstalledEffect installEffect(CoreFixture& fixture, int position, int slot, const std::string& descriptionId,
                              const std::vector<std::uint8_t>& state) {
  ProjectController* controller = fixture.controller();
  // Position -1 becomes track id -1 with no lookup.
  const std::int64_t trackId =
      position < 0 ? -1 : project_track_id_at(controller, static_cast<std::size_t>(position));
  const auto description = fixture.catalog().FindDescription(descriptionId);
  // Without a description the identifier itself is used as the slot's name.
  const std::string name = description ? description->GetName() : descriptionId;
  InstalledEffect effect;
  std::int64_t replaced = -1;
  project_load_plugin(controller, trackId, slot, descriptionId.c_str(), name.c_str(), state.data(), state.size(),
                      &effect.slotId, &replaced);
  // The slot record is loaded even for an unknown description; the effect then comes back with a
  // slot id but no instance.
  if (!description || effect.slotId < 0) return effect;
  EngineHandle* engine = fixture.engine();
  // Falls back to two channels while the engine reports none.
  const int channels = engine_master_output_channel_count(engine) > 0 ? engine_master_output_channel_count(engine) : 2;
  effect.instance = description->CreateInstance(fixture.registry(), engine_sample_rate(engine), channels,
                                                static_cast<int>(engine_buffer_size(engine)));
  if (!effect.instance) return effect;
  effect.instance->SetState(state);
  fixture.registry().Insert(static_cast<std::uint64_t>(effect.slotId), effect.instance);
  fixture.viewModel().slotLedger().mount(position, slot, effect.instance);
  return effect;
}

bool makeLargeProject(CoreFixture& fixture) {
  constexpr int kTracks = 16;
  constexpr int kClipsPerTrack = 125;
  constexpr double kSourceSeconds = 0.5;
  ProjectController* controller = fixture.controller();
  EngineHandle* engine = fixture.engine();
  while (project_track_count(controller) < kTracks) project_add_track(controller, project_track_count(controller));

  std::vector<std::string> paths;
  for (int i = 0; i < kTracks; ++i) {
    const std::string path = fixture.files() / ("source-" + std::to_string(i) + ".wav");
    const corvane::testing::WavSpec spec;
    // Each source is a sine at 110 × (i + 1) Hz, so 110 Hz up to 1760 Hz, lasting half of
    // spec.sample_rate in frames.
    if (!corvane::testing::write_wav(path, spec, static_cast<std::size_t>(kSourceSeconds * spec.sample_rate),
                                     corvane::testing::sine_samples(110.0 * (i + 1), 0.5, spec.sample_rate)))
      return false;
    engine_import_file(engine, path.c_str());
    paths.push_back(path);
  }
  // Awaited here, not through the poll: these sources are no user import.
  int completed = 0;
  bool failed = false;
  // Every polled event is freed; the wait ends at the first failure, at 16 completions, or after
  // 60 seconds.
  PumpUntil(
      [&] {
        EngineEventList* list = engine_events_poll(engine);
        for (std::size_t i = 0; i < engine_events_len(list); ++i) {
          EngineEvent* event = engine_events_get(list, i);
          if (event->kind == ENGINE_EVENT_AUDIO_BUFFER_COMPLETED) ++completed;
          if (event->kind == ENGINE_EVENT_AUDIO_BUFFER_FAILED) failed = true;
          engine_event_free(event);
        }
        engine_events_free(list);
        return failed || completed == kTracks;
      },
      std::chrono::seconds(60));
  if (failed || completed != kTracks) return false;

  for (int track = 0; track < kTracks; ++track)
    for (int clip = 0; clip < kClipsPerTrack; ++clip)
      project_add_clip(controller, static_cast<std::size_t>(track), paths[static_cast<std::size_t>(track)].c_str(),
                       kSourceSeconds, clip * (kSourceSeconds + 0.1));
  // Starting at -1 includes the master strip along with the 16 tracks.
  for (int position = -1; position < kTracks; ++position)
    for (int slot = 0; slot < PLUGIN_SLOTS_PER_STRIP; ++slot)
      if (!installEffect(fixture, position, slot, "CorvaneFX:Compressor").instance) return false;
  fixture.viewModel().tick();
  return true;
}

}  // namespace morvish::tarnu::testing
