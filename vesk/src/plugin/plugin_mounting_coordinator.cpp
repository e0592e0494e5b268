/*
 * Locates plugin slots by strip position and moves instance handles in and out of them. The GUI
 * end packs each request into a command on a ring. The audio end's apply pops commands oldest
 * first and swaps handles into slots atomically. Each command first notes the handles it took out,
 * then pushes those that no slot holds any more onto the released ring; left_ is emptied after
 * every command.
 */
#include "plugin/plugin_mounting_coordinator.h"

#include "sync/invariant.h"

namespace vesk {

PluginSlotState* find_plugin_slot(std::span<ChannelStripState> strips, MasterStripState& master, StripPosition track,
                                  std::size_t slot) noexcept {
  // An empty position means the master strip. A track index at or past strips.size() leaves slots
  // null, so an unknown track and a slot index past the strip's slots both give null.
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
  (void)commands_.try_push(PluginMountCommand(command));  // a full ring drops it
}

void PluginMountingGuiEnd::mount_plugin(StripPosition track, std::size_t slot, std::uint64_t instance) noexcept {
  send({PluginMountCommand::Mount{track, slot, instance}});
}

void PluginMountingGuiEnd::unmount_plugin(StripPosition track, std::size_t slot) noexcept {
  send({PluginMountCommand::Unmount{track, slot}});
}

void PluginMountingGuiEnd::unmount_all_plugins() noexcept { send({PluginMountCommand::UnmountAll{}}); }

void PluginMountingGuiEnd::mount_plugins(const PluginSlotTable& table) noexcept {
  send({PluginMountCommand::MountAll{table}});
}

bool mounted_anywhere(std::span<const ChannelStripState> strips, const MasterStripState& master,
                      std::uint64_t instance) noexcept {
  const auto holds = [instance](const PluginSlots& slots) {
    for (const PluginSlotState& slot : slots)
      if (slot.instance.load(std::memory_order_acquire) == instance) return true;
    return false;
  };
  for (const ChannelStripState& strip : strips)
    if (holds(strip.slots)) return true;
  return holds(master.slots);
}

// ---- audio thread ----

std::uint64_t PluginMountingAudioEnd::exchange_in_slot(PluginSlotState* slot, std::uint64_t instance) noexcept {
  // A null slot yields 0, the value an empty slot holds, which note_left ignores, so a command on
  // a slot that does not exist hands nothing back.
  if (slot == nullptr) return 0;
  return slot->instance.exchange(instance, std::memory_order_acq_rel);
}

void PluginMountingAudioEnd::note_left(std::uint64_t handle) noexcept {
  // Zero marks an empty slot and is never noted. A handle already noted in this command is not
  // added again, so a handle emptied from two slots comes back once.
  if (handle == 0) return;
  for (std::size_t i = 0; i < left_count_; ++i)
    if (left_[i] == handle) return;
  // One command takes each of the 68 slots' handles out at most once.
  if (left_count_ == left_.size()) broken_invariant("more handles left the slots than there are slots");
  left_[left_count_++] = handle;
}

void PluginMountingAudioEnd::hand_back_unmounted(std::span<ChannelStripState> strips,
                                                 const MasterStripState& master) noexcept {
  for (std::size_t i = 0; i < left_count_; ++i)
    if (!mounted_anywhere(strips, master, left_[i])) (void)released_.try_push(std::uint64_t{left_[i]});
  left_count_ = 0;
}

void PluginMountingAudioEnd::apply_table(const PluginSlotTable* table, std::span<ChannelStripState> strips,
                                         MasterStripState& master) noexcept {
  for (std::size_t k = 0; k < kPluginSlotTableSize; ++k) {
    // Entries run track by track: k = 2 * kPluginSlotsPerStrip + 3 is track 2, slot 3. Entries
    // past the tracks go to the master with slot k % kPluginSlotsPerStrip, and slots that do not
    // exist are skipped.
    const StripPosition track =
        k < kTrackStripCount * kPluginSlotsPerStrip ? StripPosition(k / kPluginSlotsPerStrip) : std::nullopt;
    PluginSlotState* slot = find_plugin_slot(strips, master, track, k % kPluginSlotsPerStrip);
    if (slot == nullptr) continue;
    std::uint64_t instance = 0;
    // A null table empties every slot and leaves bypass flags alone. A table sets each slot's
    // bypass flag before swapping its handle.
    if (table != nullptr) {
      const PluginSlotEntry& entry = (*table)[k];
      slot->bypassed.store(entry.bypassed ? 1 : 0, std::memory_order_seq_cst);
      instance = entry.instance;
    }
    note_left(exchange_in_slot(slot, instance));
  }
  hand_back_unmounted(strips, master);
}

void PluginMountingAudioEnd::apply(std::span<ChannelStripState> strips, MasterStripState& master) noexcept {
  while (std::optional<PluginMountCommand> next = commands_.try_pop()) {
    if (const auto* mount = std::get_if<PluginMountCommand::Mount>(&next->command)) {
      // Remounting the handle a slot already holds returns that same handle as the old value.
      // hand_back_unmounted then finds it still mounted and keeps it.
      note_left(exchange_in_slot(find_plugin_slot(strips, master, mount->track, mount->slot), mount->instance));
      hand_back_unmounted(strips, master);
    } else if (const auto* unmount = std::get_if<PluginMountCommand::Unmount>(&next->command)) {
      note_left(exchange_in_slot(find_plugin_slot(strips, master, unmount->track, unmount->slot), 0));
      hand_back_unmounted(strips, master);
    } else if (const auto* all = std::get_if<PluginMountCommand::MountAll>(&next->command)) {
      apply_table(&all->table, strips, master);
    } else {
      apply_table(nullptr, strips, master);  // UnmountAll
    }
  }
}

}  // namespace vesk
