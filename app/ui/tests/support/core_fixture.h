#pragma once
// The real components of the application, for the UI tests: a plugin catalog over the
// per-user known-plugin list (absent, so it holds the four built-in effects), a plugin-instance
// registry, an engine, a project controller and the project view model (with no application),
// made in start-up's order and destroyed in reverse. One TempHome per program (the test main's):
// the fixture empties the per-user data folder when it is made, unless told to keep it.
//
// The test thread plays the device: prepareForDevice runs what start-up runs when a device is
// about to start, render calls engine_process in blocks of 256 frames, and pumpUntil runs the
// Qt event loop and the poll (and an optional step, such as one render) until a condition
// holds. One thread at both ends of the engine's rings is safe, and the audio is
// deterministic.

#include <QObject>
#include <QString>

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "corvane/testing/test_files.h"
#include "corvane_ffi.h"
#include "plugin_model.h"
#include "plugin_slot_data_adaptor.h"
#include "pump_until.h"

namespace morvish::tarnu {
class PluginCatalog;
class PluginInstanceRegistry;
class ProjectViewModel;
}  // namespace morvish::tarnu

namespace morvish::tarnu::testing {

class CoreFixture {
 public:
  static constexpr double kSampleRate = 44100.0;
  static constexpr int kBlockFrames = 256;

  // The input sample of a frame (counted from the start of the render call) and a channel.
  using InputFunction = std::function<float(std::size_t frame, int channel)>;
  using Stereo = std::array<std::vector<float>, 2>;

  // `application` is the view model's (null: none), whose fileOpenEvent it forwards.
  explicit CoreFixture(bool keepDataFolder = false, QObject* application = nullptr);
  ~CoreFixture();
  CoreFixture(const CoreFixture&) = delete;
  CoreFixture& operator=(const CoreFixture&) = delete;

  // QStandardPaths' AppLocalDataLocation: "<XDG_DATA_HOME>/corvane".
  static QString dataFolder();

  PluginCatalog& catalog() { return *catalog_; }
  PluginInstanceRegistry& registry() { return *registry_; }
  EngineHandle* engine() { return engine_.get(); }
  ProjectController* controller() { return controller_.get(); }
  ProjectViewModel& viewModel() { return *view_model_; }
  // Destroys the view model ahead of the rest, as shut-down does first; viewModel() may not
  // be called after it.
  void destroyViewModel() { view_model_.reset(); }
  // A temporary folder for the test's files, removed with the fixture.
  const corvane::testing::TempFolder& files() const { return files_; }

  // prepareForDevice at 44100 Hz, 256 frames, two inputs and two outputs, no latency.
  void prepareForDevice();
  // engine_process over `frames` frames in calls of 256; the two output channels.
  Stereo render(std::size_t frames, const InputFunction& input = {});
  // Until predicate() holds, each round running the event loop, one poll and the step.
  bool pumpUntil(const std::function<bool()>& predicate, std::chrono::milliseconds timeout = std::chrono::seconds(10),
                 const std::function<void()>& step = {});

 private:
  corvane::testing::TempFolder files_;
  std::unique_ptr<PluginCatalog> catalog_;
  std::unique_ptr<PluginInstanceRegistry> registry_;
  std::unique_ptr<EngineHandle, decltype(&engine_free)> engine_{nullptr, &engine_free};
  std::unique_ptr<ProjectController, decltype(&project_free)> controller_{nullptr, &project_free};
  std::unique_ptr<ProjectViewModel> view_model_;
};

// A track strip's slot lists, as the track view models show them: an adaptor over a track id.
class StripSlots : public PluginSlotDataAdaptor {
 public:
  StripSlots(ProjectViewModel* project, int trackId) : project_(project), track_id_(trackId) {}
  ProjectViewModel* project() const override { return project_; }
  int trackId() const override { return track_id_; }

 private:
  ProjectViewModel* project_;
  int track_id_;
};

// An effect in a slot without the view model's loadPlugin (and so without its editor window):
// the slot record, the instance from the catalog's description, its state, the registry and
// the ledger's mount. `position` is the track position, or -1 for the master.
struct InstalledEffect {
  std::int64_t slotId = -1;
  std::shared_ptr<AbstractPluginInstance> instance;
};
InstalledEffect installEffect(CoreFixture& fixture, int position, int slot, const std::string& descriptionId,
                              const std::vector<std::uint8_t>& state = {});

// 16 tracks with 125 clips each (2,000 clips) from 16 short generated WAV files (imported and
// awaited), a built-in compressor in each of the 68 slots, and the clips handed to the engine.
// False when a file could not be made or imported.
bool makeLargeProject(CoreFixture& fixture);

}  // namespace morvish::tarnu::testing
