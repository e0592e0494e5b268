/*
 * Builds the four device callables around one engine and one registry, and wraps them into an
 * AudioCallback. Start-up prepares the plugin instances, then the engine, then reports the
 * latencies; blocks and stops pass straight to the engine.
 */
#include "engine_device_binding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <utility>

#include "plugin_model.h"

namespace morvish::tarnu {

namespace {

// The engine uses at most a stereo pair per strip.
constexpr int kEngineStripChannels = 2;

// A JUCE count in a flat type: negative gives 0, too large the type's largest value.
template <class T>
T SaturatingCount(int count) {
  // For example, SaturatingCount<std::uint16_t>(-1) gives 0 and (70000) gives 65535. Both sides
  // are compared as uintmax_t, so neither is narrowed before the test.
  if (count <= 0) return T{0};
  if (static_cast<std::uintmax_t>(count) >= static_cast<std::uintmax_t>(std::numeric_limits<T>::max()))
    return std::numeric_limits<T>::max();
  return static_cast<T>(count);
}

}  // namespace

int PluginChannelsForDevice(int numOutputChannels) {
  // For example, 8 outputs give 2, 1 gives 1, and 0 or a negative count gives 0.
  return std::clamp(numOutputChannels, 0, kEngineStripChannels);
}

EngineDeviceCallables MakeEngineDeviceCallables(EngineHandle* engine, PluginInstanceRegistry& registry,
                                                EnginePreparedFn onPrepared) {
  EngineDeviceCallables callables;
  // The registry is captured by reference and the engine by pointer, so both must outlive the
  // callable; onPrepared is moved in and owned by it.
  callables.aboutToStart = [engine, &registry, onPrepared = std::move(onPrepared)](
                               double sampleRate, int bufferSize, int numInputChannels, int numOutputChannels,
                               int inputLatency, int outputLatency) {
    // The instances get the clamped channel count, while engine_prepare below gets the device's
    // own input and output counts.
    registry.PrepareAll(sampleRate, PluginChannelsForDevice(numOutputChannels), bufferSize);
    engine_prepare(engine, sampleRate, SaturatingCount<std::uint32_t>(bufferSize),
                   SaturatingCount<std::uint16_t>(numInputChannels), SaturatingCount<std::uint16_t>(numOutputChannels),
                   &processPluginCallback);
    if (onPrepared) onPrepared(inputLatency, outputLatency);
  };
  callables.block = [engine](const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                             int numSamples) {
    engine_process(engine, inputs, SaturatingCount<std::size_t>(numInputs), outputs,
                   SaturatingCount<std::size_t>(numOutputs), SaturatingCount<std::size_t>(numSamples));
  };
  callables.stopped = [engine] { engine_release(engine); };
  callables.error = [](const std::string&) {};
  return callables;
}

AudioCallback MakeEngineAudioCallback(EngineHandle* engine, PluginInstanceRegistry& registry,
                                      EnginePreparedFn onPrepared) {
  // Built from MakeEngineDeviceCallables, so the program runs the same lambdas that the tests
  // wrap.
  EngineDeviceCallables callables = MakeEngineDeviceCallables(engine, registry, std::move(onPrepared));
  return AudioCallback(std::move(callables.aboutToStart), std::move(callables.block), std::move(callables.stopped),
                       std::move(callables.error));
}

}  // namespace morvish::tarnu
