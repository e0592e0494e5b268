/*
 * Holds the plugin instances by slot id, at most one per slot, and prepares all of them when the
 * device starts. Inserting the same id again replaces the earlier instance.
 */
#include "plugin_instance_registry.h"

#include <utility>

namespace morvish::tarnu {

PluginInstanceRegistry::PluginInstanceRegistry() {
  juce::MessageManager::getInstance();
  formatManager_.addDefaultFormats();
}

AbstractPluginInstance* PluginInstanceRegistry::Find(std::uint64_t slotId) const {
  const auto it = instances_.find(slotId);
  return it == instances_.end() ? nullptr : it->second.get();
}

std::vector<std::shared_ptr<AbstractPluginInstance>> PluginInstanceRegistry::GetAllInstances() const {
  std::vector<std::shared_ptr<AbstractPluginInstance>> all;
  // Returns copies of the shared pointers, so callers keep the instances alive even after a Remove
  // or Clear.
  all.reserve(instances_.size());
  for (const auto& [slotId, instance] : instances_) all.push_back(instance);
  return all;
}

void PluginInstanceRegistry::Insert(std::uint64_t slotId, std::shared_ptr<AbstractPluginInstance> instance) {
  instances_.insert_or_assign(slotId, std::move(instance));
}

void PluginInstanceRegistry::PrepareAll(double sampleRate, int numChannels, int blockSize) {
  for (const auto& [slotId, instance] : instances_) {
    // Entries inserted with an empty pointer are skipped.
    if (instance) instance->Prepare(sampleRate, numChannels, blockSize);
  }
}

void PluginInstanceRegistry::Clear() { instances_.clear(); }

// Removing an id that is not present does nothing.
void PluginInstanceRegistry::Remove(std::uint64_t slotId) { instances_.erase(slotId); }

}  // namespace morvish::tarnu
