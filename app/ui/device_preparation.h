#pragma once
// What runs when an audio device is about to start, shared by start-up and the tests so that
// they never drift: the device binding's about-to-start (every plugin instance prepared, then
// the engine), with the view model's onDevicePrepared as its hook (latencies, gains, playhead
// and the whole slot table, which the engine takes only once prepared).
//
// Threads: GUI thread, while no device callback runs.

#include "corvane_ffi.h"

namespace morvish::tarnu {

class PluginInstanceRegistry;
class ProjectViewModel;

void prepareForDevice(EngineHandle* engine, ProjectViewModel& viewModel, PluginInstanceRegistry& registry,
                      double sampleRate, int bufferSize, int numInputChannels, int numOutputChannels,
                      int inputLatency, int outputLatency);

}  // namespace morvish::tarnu
