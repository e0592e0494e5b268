#pragma once
// The plugin model: every effect, a VST3 plugin or a built-in one, as the catalog, the
// registry, the view models and the engine see it, and the plugin-process callback that the
// core calls in the application.
//
// Threads: `AbstractPluginInstance::Process` runs on the audio device thread for mounted
// instances and on the export worker for export copies; it never blocks, and apart from a
// VST3 instance's own buffer growth it never allocates. Every other operation of both
// interfaces runs on the GUI thread. `Prepare`, `Reset` and `Release` run only while no
// `Process` of the same instance runs (the device's about-to-start, when no device callback
// can run). Whatever `Process` reads and the GUI thread writes is atomic in the implementations.
//
// Ownership: descriptions are shared (catalog) and weak (plugin list). An instance comes
// unique from `CreateInstance`, then is shared between the registry and the view model. The
// engine holds only its handle while a slot is mounted; the application drops its last
// reference only after the engine has reported the slot's release, so `Process` never runs
// on a destroyed instance.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "corvane_ffi.h"

namespace morvish::tarnu {

class PluginInstanceRegistry;
class AbstractPluginInstance;

// What an effect is, and how to make one. Never changes after it is built.
class AbstractPluginDescription {
 public:
  virtual ~AbstractPluginDescription() = default;
  // Unique and stable: stored in a plugin slot of the project, it must find the same
  // description again in a later run.
  virtual std::string GetIdentifier() const = 0;
  virtual bool MatchesIdentifier(const std::string& identifier) const = 0;
  virtual std::string GetName() const = 0;
  // "VST3" for plugins, "Built-in" for the built-in effects.
  virtual std::string GetFormat() const = 0;
  virtual std::string GetCategory() const = 0;
  virtual std::string GetManufacturer() const = 0;
  virtual std::string GetVersion() const = 0;
  virtual std::string GetNameLowerCase() const = 0;
  virtual std::string GetManufacturerLowerCase() const = 0;
  // A new instance already prepared with (sampleRate, numChannels, blockSize), or null when
  // the effect cannot be made. The registry lends its plugin format manager.
  virtual std::unique_ptr<AbstractPluginInstance> CreateInstance(PluginInstanceRegistry& registry,
                                                                 double sampleRate, int numChannels,
                                                                 int blockSize) const = 0;
};

// One live effect: its state, its editor and its processing.
class AbstractPluginInstance {
 public:
  // Releases the effect and closes any open editor.
  virtual ~AbstractPluginInstance() = default;
  // A newly built description of this instance, or empty when there is nothing to describe.
  virtual std::shared_ptr<AbstractPluginDescription> GetDescription() const = 0;
  // An opaque state blob, kept in the project and given back to SetState, maybe in another run.
  virtual std::vector<std::uint8_t> GetState() const = 0;
  // Restores a blob without marking the instance changed; a blob it cannot use is ignored.
  virtual void SetState(const std::vector<std::uint8_t>& state) = 0;
  // The other instance takes this one's state. The same for every effect, so not virtual.
  void CopyStateTo(AbstractPluginInstance& other) const { other.SetState(GetState()); }
  // True when the user (editor) or the effect changed the state since the last ClearDirty.
  virtual bool IsDirty() const = 0;
  virtual void ClearDirty() = 0;
  // First disposes of an editor window that the user closed, then says whether one is open.
  virtual bool IsEditorOpen() = 0;
  // Closes any open editor and opens a new one; an effect without an editor opens nothing.
  virtual void ShowEditor() = 0;
  virtual void HideEditor() = 0;
  // Ready to process at this rate and channel count, in blocks of at most maxBlockSize frames.
  virtual void Prepare(double sampleRate, int numChannels, int maxBlockSize) = 0;
  // Processes numFrames frames of numChannels interleaved samples in place. A call it cannot
  // serve leaves the buffer unchanged; every implementation returns at once when numChannels
  // is below 1 or the buffer is null.
  virtual void Process(float* interleaved, int numChannels, int numFrames) = 0;
  // Clears the processing history (envelopes, delay lines), parameters stay.
  virtual void Reset() = 0;
  // Frees what Prepare took.
  virtual void Release() = 0;
};

// The rate and block size an effect prepares at, and what the device controller asks every
// device for. Before a device has started the engine's values are 0, and a plugin prepared at
// rate 0 may divide by it: a rate that is not a positive finite number, or a block below one
// frame, is replaced by these (the device's next start prepares again with its own values).
inline constexpr double kDeviceRequestedSampleRate = 44100.0;
inline constexpr int kDeviceRequestedBlockSize = 256;
struct PrepareSettings {
  double sampleRate;
  int blockSize;
};
inline PrepareSettings UsablePrepareSettings(double sampleRate, int blockSize) {
  return {sampleRate > 0 && sampleRate <= std::numeric_limits<double>::max() ? sampleRate : kDeviceRequestedSampleRate,
          blockSize >= 1 ? blockSize : kDeviceRequestedBlockSize};
}

// The handle the engine holds for a mounted instance: the address of the instance's
// AbstractPluginInstance part. Converting both ways through the interface keeps it right
// whatever the order of an implementation's bases.
inline std::uint64_t ToHandle(AbstractPluginInstance* instance) {
  return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(instance));
}
inline AbstractPluginInstance* FromHandle(void* handle) { return static_cast<AbstractPluginInstance*>(handle); }

}  // namespace morvish::tarnu

// The plugin-process callback given to the engine (PluginProcessFn). Runs on the audio thread
// and on the export worker. A null instance leaves the buffer untouched; otherwise the
// instance's Process, and nothing before or after it.
extern "C" void processPluginCallback(void* instance, float* interleaved, uint16_t channel_count,
                                      size_t frame_count);
