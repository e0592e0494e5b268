#pragma once
// The table of live plugin instances, one per occupied plugin slot of the open project, keyed
// by the slot's id, and the one plugin format manager through which VST3 instances are made.
//
// Threads: GUI thread only, no lock. PrepareAll runs inside the device's about-to-start, when
// no device callback runs, so it never overlaps Process of a mounted instance.
// Ownership: the registry shares each instance with the project view model; an instance that
// leaves the registry lives on while the view model or the engine's pending release needs it.
// Made after the JUCE bridge (which owns JUCE's message manager) and destroyed before it.

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "plugin_model.h"

namespace morvish::tarnu {

class PluginInstanceRegistry {
 public:
  using InstanceMap = std::unordered_map<std::uint64_t, std::shared_ptr<AbstractPluginInstance>>;

  // Makes sure JUCE's message manager exists, then adds JUCE's default plugin formats (VST3
  // only in this build).
  PluginInstanceRegistry();
  ~PluginInstanceRegistry() = default;
  PluginInstanceRegistry(const PluginInstanceRegistry&) = delete;
  PluginInstanceRegistry& operator=(const PluginInstanceRegistry&) = delete;

  // The instance of a slot, or null; ownership is not shared.
  AbstractPluginInstance* Find(std::uint64_t slotId) const;
  const InstanceMap& GetInstanceMap() const { return instances_; }
  // A copy, one entry per slot in map order, so the caller keeps the instances alive.
  std::vector<std::shared_ptr<AbstractPluginInstance>> GetAllInstances() const;
  juce::AudioPluginFormatManager& GetFormatManager() { return formatManager_; }
  // Inserts, or replaces the slot's instance (which loses the registry's reference).
  void Insert(std::uint64_t slotId, std::shared_ptr<AbstractPluginInstance> instance);
  // Prepare on every instance, in map order. numChannels must be the engine's strip channel
  // count: the built-in effects ignore calls with another count than they were prepared for.
  void PrepareAll(double sampleRate, int numChannels, int blockSize);
  void Clear();
  // An absent id is no error.
  void Remove(std::uint64_t slotId);

 private:
  // Declared first, so destroyed last: the instances go before the format manager.
  juce::AudioPluginFormatManager formatManager_;
  InstanceMap instances_;
};

}  // namespace morvish::tarnu
