#pragma once
// What runs when an audio device is about to start, shared by start-up and the tests so that
// they never drift: the device binding's about-to-start (every plugin instance prepared, then
// the engine), with the view model's onDevicePrepared as its hook (latencies, gains, playhead
// and the whole slot table, which the engine takes only once prepared).
//
// Threads: GUI thread, while no device callback runs.

#include "audio_callback.h"
#include "corvane_ffi.h"

namespace morvish::tarnu {

class PluginInstanceRegistry;
class ProjectViewModel;

void prepareForDevice(EngineHandle* engine, ProjectViewModel& viewModel, PluginInstanceRegistry& registry,
                      double sampleRate, int bufferSize, int numInputChannels, int numOutputChannels,
                      int inputLatency, int outputLatency);

// The AudioCallback that start-up moves into the device controller: the same about-to-start
// as prepareForDevice, the engine's block, stopped and error. The engine, the view model and
// the registry must outlive it.
AudioCallback makeDeviceAudioCallback(EngineHandle* engine, ProjectViewModel& viewModel,
                                      PluginInstanceRegistry& registry);

}  // namespace morvish::tarnu
