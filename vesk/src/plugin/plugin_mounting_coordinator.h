#pragma once
// Mounting plugin instances in the slots. Only the audio thread changes which instance a
// slot holds: the GUI thread sends `PluginMountCommand`s through a lock-free ring that the
// audio thread applies at the start of every block, and every handle the audio thread lets
// go of comes back through a second ring. Only once a handle has come back may the
// application destroy its instance. Bypass flags are set directly (atomic stores).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "engine_constants.h"
#include "signals/channel_strips/channel_output.h"
#include "signals/channel_strips/master_output.h"
#include "signals/plugin_slot.h"
#include "sync/shared.h"
#include "sync/shared_ring.h"

namespace vesk {

// A track position, or none for the master strip.
using StripPosition = std::optional<std::size_t>;

using PluginSlotTable = std::array<PluginSlotEntry, kPluginSlotTableSize>;

struct PluginMountCommand {
  struct Mount {
    StripPosition track;
    std::size_t slot = 0;
    std::uint64_t instance = 0;
  };
  struct Unmount {
    StripPosition track;
    std::size_t slot = 0;
  };
  struct MountAll {
    PluginSlotTable table{};
  };
  // Empties every slot of every strip in one go; bypass flags stay as they are.
  struct UnmountAll {};
  // Tag 0 Mount, 1 Unmount, 2 MountAll, 3 UnmountAll; fixed size, never allocates.
  std::variant<Mount, Unmount, MountAll, UnmountAll> command;
};

// The GUI thread's end: sends commands, takes back released handles.
class PluginMountingGuiEnd {
 public:
  // Each command is dropped silently when the command ring is full.
  void mount_plugin(StripPosition track, std::size_t slot, std::uint64_t instance) noexcept;
  void unmount_plugin(StripPosition track, std::size_t slot) noexcept;
  // One command that empties all 68 slots on the audio thread, so that a mount still
  // queued before it is undone too and a nearly full ring never applies it in part. Bypass
  // flags do not change.
  void unmount_all_plugins() noexcept;
  void mount_plugins(const PluginSlotTable& table) noexcept;

  // The oldest handle the audio thread let go of, if any.
  std::optional<std::uint64_t> take_released() noexcept { return released_.try_pop(); }

 private:
  friend class PluginMountingCoordinator;
  PluginMountingGuiEnd(SharedRingProducer<PluginMountCommand> commands,
                       SharedRingConsumer<std::uint64_t> released) noexcept
      : commands_(std::move(commands)), released_(std::move(released)) {}
  void send(const PluginMountCommand& command) noexcept;

  SharedRingProducer<PluginMountCommand> commands_;
  SharedRingConsumer<std::uint64_t> released_;
};

// The audio thread's end, owned by the renderer.
//
// A handle is handed back (pushed to the released ring) exactly when a command took it out
// of a slot and, once the command is applied, it sits in no slot at all: a handle mounted
// in two slots and unmounted from one is still being called and is not handed back, and a
// whole-table change hands each handle back at most once.
class PluginMountingAudioEnd {
 public:
  // Applies every pending command, oldest first. Audio thread; no allocation, no lock.
  void apply(std::span<ChannelStripState> strips, MasterStripState& master) noexcept;

 private:
  friend class PluginMountingCoordinator;
  PluginMountingAudioEnd(SharedRingConsumer<PluginMountCommand> commands,
                         SharedRingProducer<std::uint64_t> released) noexcept
      : commands_(std::move(commands)), released_(std::move(released)) {}

  // Puts `instance` into the slot (if it exists); returns what the slot held.
  static std::uint64_t exchange_in_slot(PluginSlotState* slot, std::uint64_t instance) noexcept;
  void apply_table(const PluginSlotTable* table, std::span<ChannelStripState> strips,
                   MasterStripState& master) noexcept;
  // Notes a handle that left a slot during the current command (once per handle).
  void note_left(std::uint64_t handle) noexcept;
  // Hands back every noted handle that sits in no slot now, and forgets them all.
  void hand_back_unmounted(std::span<ChannelStripState> strips, const MasterStripState& master) noexcept;

  // Handles that left a slot during one command: a fixed array searched linearly (a set
  // would allocate on the audio thread). One command empties at most every slot once.
  std::array<std::uint64_t, kPluginSlotTableSize> left_{};
  std::size_t left_count_ = 0;

  SharedRingConsumer<PluginMountCommand> commands_;
  SharedRingProducer<std::uint64_t> released_;
};

// Made whenever the engine is prepared: both rings and their two ends. The renderer takes
// `audio`; the engine keeps `gui`. Each end holds its rings on its own (see
// sync/shared_ring.h), so either may be dropped first, on its own thread.
class PluginMountingCoordinator {
 public:
  // Makes both rings through `collector` (GUI thread).
  explicit PluginMountingCoordinator(const CollectorHandle& collector)
      : PluginMountingCoordinator(SharedRing<PluginMountCommand>::make(collector, kPluginCommandCapacity),
                                  SharedRing<std::uint64_t>::make(collector, kReleasedPluginCapacity)) {}

  PluginMountingGuiEnd gui;
  PluginMountingAudioEnd audio;

 private:
  PluginMountingCoordinator(SharedRing<PluginMountCommand> commands, SharedRing<std::uint64_t> released) noexcept
      : gui(std::move(commands.producer), std::move(released.consumer)),
        audio(std::move(commands.consumer), std::move(released.producer)) {}
};

// Whether any slot of the strips or the master holds `instance` right now.
bool mounted_anywhere(std::span<const ChannelStripState> strips, const MasterStripState& master,
                      std::uint64_t instance) noexcept;

// The slot at (track, slot), or null when there is no such slot.
PluginSlotState* find_plugin_slot(std::span<ChannelStripState> strips, MasterStripState& master, StripPosition track,
                                  std::size_t slot) noexcept;

// Stores a slot's bypass flag (GUI thread). A track or slot that does not exist is ignored.
void set_plugin_bypassed(std::span<ChannelStripState> strips, MasterStripState& master, StripPosition track,
                         std::size_t slot, bool bypassed) noexcept;

}  // namespace vesk
