#pragma once
// The audio device wired to the engine through the flat interface: the four device callables
// that start-up moves into the AudioCallback, made in one place for the program and its tests.
//
//  - about to start (GUI thread, no block running): every instance of the registry is
//    prepared at the device's rate and buffer size with at most 2 channels (the count the
//    engine's strips hand the plugins), then the engine is prepared with the device's own
//    counts and the plugin-process callback, then onPrepared(inputLatency, outputLatency)
//    runs: the application stores the latencies and pushes the whole slot table again,
//    because mount commands still waiting when the engine is prepared again are dropped;
//  - block (JUCE's audio device thread): engine_process only, nothing else;
//  - stopped (GUI thread): engine_release;
//  - error: nothing (the AudioCallback has printed the line).
// JUCE's int counts reach the flat types through saturating conversions: a negative count
// is 0, a count past the flat type's range its largest value.
//
// Lifetime: the engine and the registry must outlive the callables (and so the device
// controller they are moved into).

#include <functional>

#include "audio_callback.h"
#include "corvane_ffi.h"
#include "plugin_instance_registry.h"

namespace morvish::tarnu {

// (inputLatency, outputLatency) in samples, right after engine_prepare.
using EnginePreparedFn = std::function<void(int, int)>;

struct EngineDeviceCallables {
  AudioCallback::AboutToStartFn aboutToStart;
  AudioCallback::AudioBlockFn block;
  AudioCallback::StoppedFn stopped;
  AudioCallback::ErrorFn error;
};

// The channel count every instance is prepared with on a device with numOutputChannels
// active outputs: the engine's strips use at most 2, and the built-in dynamics ignore calls
// with another count than they were prepared for. An input-only device gives 0.
int PluginChannelsForDevice(int numOutputChannels);

// The four callables, for a caller that wraps one of them (the tests' real-time checker, the
// benchmark).
EngineDeviceCallables MakeEngineDeviceCallables(EngineHandle* engine, PluginInstanceRegistry& registry,
                                                EnginePreparedFn onPrepared);

// The AudioCallback made from those callables, ready to move into the device controller.
AudioCallback MakeEngineAudioCallback(EngineHandle* engine, PluginInstanceRegistry& registry,
                                      EnginePreparedFn onPrepared);

}  // namespace morvish::tarnu
