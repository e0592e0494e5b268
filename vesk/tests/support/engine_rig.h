#pragma once
// A prepared engine for renderer tests, assembled the way preparation does it: the shared
// state, the sequence sender and its ring, plugin mounting, the recording ring, the master
// cache with its capture ends, the live renderer and the context that drives it.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/audio_io_context.h"
#include "engine/audio_io_shared_state.h"
#include "engine/master_output_cache.h"
#include "engine/sequence_sender.h"
#include "plugin/plugin_mounting_coordinator.h"
#include "recording/recording_ring.h"
#include "support/spy_plugin.h"
#include "sync/shared.h"

namespace vesk_test {

struct EngineRig {
  vesk::DeferredDropCollector collector;
  std::shared_ptr<vesk::AudioIOSharedState> state;
  vesk::SequenceSender sender;
  std::optional<vesk::PluginMountingGuiEnd> mounting;
  std::optional<vesk::RecordingConsumer> recorded;
  std::optional<vesk::MasterOutputCache> cache;
  std::optional<vesk::AudioIOContext> context;
  std::vector<vesk::StereoFrame> input;
  std::vector<vesk::StereoFrame> output;

  EngineRig(std::uint32_t rate, std::uint32_t buffer_size,
            vesk::PluginProcessFn callback = &vesk_test::spy_plugin_process, std::uint16_t channels = 2)
      : input(buffer_size), output(buffer_size) {
    state = std::make_shared<vesk::AudioIOSharedState>(rate, buffer_size, channels, channels,
                                                       vesk::Shared<vesk::PlaybackSequence>::make(collector), callback);
    vesk::SequenceRingConsumer sequences = sender.open_ring(collector);
    vesk::PluginMountingCoordinator coordinator(collector);
    mounting.emplace(std::move(coordinator.gui));
    auto recording = vesk::RecordingRingEnds::make(collector, rate);
    recorded.emplace(std::move(recording.consumer));
    vesk::MasterOutputCapture capture;
    cache.emplace(collector, rate, buffer_size, 0, capture);
    context.emplace(state,
                    vesk::AudioRenderer(rate, buffer_size, channels, std::move(recording.producer),
                                        std::move(sequences), std::move(coordinator.audio)),
                    std::move(capture));
  }

  ~EngineRig() {
    context.reset();
    cache.reset();
    recorded.reset();
    mounting.reset();
    sender = vesk::SequenceSender();
    state.reset();
    collector.collect_all();
  }

  // One device callback of n frames (input as set in `input`); the output lands in `output`.
  void callback(std::size_t n) { context->process(std::span(input).first(n), std::span(output).first(n)); }
};

}  // namespace vesk_test
