#include "plugin/plugin_mounting_coordinator.h"

#include "sync/invariant.h"

namespace vesk {

PluginSlotState* find_plugin_slot(std::span<ChannelStripState> strips, MasterStripState& master, StripPosition track,
                                  std::size_t slot) noexcept {
  PluginSlots* slots = nullptr;
  if (!track)
    slots = &master.slots;
  else if (*track < strips.size())
    slots = &strips[*track].slots;
  if (slots == nullptr || slot >= slots->size()) return nullptr;
  return &(*slots)[slot];
}

void set_plugin_bypassed(std::span<ChannelStripState> strips, MasterStripState& master, StripPosition track,
                         std::size_t slot, bool bypassed) noexcept {
  if (PluginSlotState* s = find_plugin_slot(strips, master, track, slot))
    s->bypassed.store(bypassed ? 1 : 0, std::memory_order_seq_cst);
}

// ---- GUI thread ----

void PluginMountingGuiEnd::send(const PluginMountCommand& command) noexcept {
  (void)commands_->try_push(PluginMountCommand(command));  // a full ring drops it
}

void PluginMountingGuiEnd::mount_plugin(StripPosition track, std::size_t slot, std::uint64_t instance) noexcept {
  send({PluginMountCommand::Mount{track, slot, instance}});
}

void PluginMountingGuiEnd::unmount_plugin(StripPosition track, std::size_t slot) noexcept {
  send({PluginMountCommand::Unmount{track, slot}});
}

void PluginMountingGuiEnd::unmount_all_plugins() noexcept {
  for (std::size_t track = 0; track < kTrackStripCount; ++track)
    for (std::size_t slot = 0; slot < kPluginSlotsPerStrip; ++slot) unmount_plugin(track, slot);
  for (std::size_t slot = 0; slot < kPluginSlotsPerStrip; ++slot) unmount_plugin(std::nullopt, slot);
}

void PluginMountingGuiEnd::mount_plugins(const PluginSlotTable& table) noexcept {
  send({PluginMountCommand::MountAll{table}});
}

// ---- audio thread ----

void PluginMountingAudioEnd::exchange_in_slot(PluginSlotState* slot, std::uint64_t instance) noexcept {
  if (slot == nullptr) return;
  const std::uint64_t previous = slot->instance.exchange(instance, std::memory_order_acq_rel);
  // A handle mounted again in the slot that holds it has not been let go of.
  if (previous != 0 && previous != instance) (void)released_->try_push(std::uint64_t{previous});
}

void PluginMountingAudioEnd::add_count(std::uint64_t handle, std::int64_t delta) noexcept {
  for (std::size_t i = 0; i < count_size_; ++i) {
    if (counts_[i].handle == handle) {
      counts_[i].count += delta;
      return;
    }
  }
  // Room for every handle a table and the slots can name (see kCountCapacity).
  if (count_size_ == counts_.size()) broken_invariant("plugin handle counts out of room");
  counts_[count_size_++] = {handle, delta};
}

void PluginMountingAudioEnd::apply_table(const PluginSlotTable& table, std::span<ChannelStripState> strips,
                                         MasterStripState& master) noexcept {
  for (std::size_t k = 0; k < kPluginSlotTableSize; ++k) {
    const StripPosition track = k < kTrackStripCount * kPluginSlotsPerStrip ? StripPosition(k / kPluginSlotsPerStrip)
                                                                            : std::nullopt;
    PluginSlotState* slot = find_plugin_slot(strips, master, track, k % kPluginSlotsPerStrip);
    if (slot == nullptr) continue;
    const PluginSlotEntry& entry = table[k];
    slot->bypassed.store(entry.bypassed ? 1 : 0, std::memory_order_seq_cst);
    if (entry.instance != 0) add_count(entry.instance, +1);
    const std::uint64_t previous = slot->instance.exchange(entry.instance, std::memory_order_acq_rel);
    if (previous != 0) add_count(previous, -1);
  }
  // A handle that left a slot and is not mounted anywhere else ends at exactly -1.
  for (std::size_t i = 0; i < count_size_; ++i)
    if (counts_[i].count == -1) (void)released_->try_push(std::uint64_t{counts_[i].handle});
  count_size_ = 0;
}

void PluginMountingAudioEnd::apply(std::span<ChannelStripState> strips, MasterStripState& master) noexcept {
  while (std::optional<PluginMountCommand> next = commands_->try_pop()) {
    if (const auto* mount = std::get_if<PluginMountCommand::Mount>(&next->command)) {
      exchange_in_slot(find_plugin_slot(strips, master, mount->track, mount->slot), mount->instance);
    } else if (const auto* unmount = std::get_if<PluginMountCommand::Unmount>(&next->command)) {
      exchange_in_slot(find_plugin_slot(strips, master, unmount->track, unmount->slot), 0);
    } else if (const auto* all = std::get_if<PluginMountCommand::MountAll>(&next->command)) {
      apply_table(all->table, strips, master);
    }
  }
}

}  // namespace vesk
